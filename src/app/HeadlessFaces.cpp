#include "app/HeadlessFaces.h"

#include "imagecontrol/DecoderPool.h"

#include "app/CLumetraAppApp.h"
#include "app/CommandLine.h"
#include "app/OneWindow.h"
#include "app/SettingsTable.h"
#include "app/HeadlessFileCommands.h"
#include "app/HeadlessSaveAs.h"
#include "app/StartWarmUp.h"
#include "foldertree/ShellText.h"
#include "frame/CLeftView.h"
#include "frame/CMainFrame.h"
#include "imagecontrol/ImageInformation.h"
#include "frame/CommandIds.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageWriter.h"
#include "preview/CPreviewFormEx.h"
#include "platform/CWallpaperSetter.h"
#include "platform/MessageBox.h"
#include "platform/NativeName.h"
#include "platform/RegHive.h"
#include "platform/SessionBus.h"
#include "platform/TempOutput.h"
#include "platform/WallpaperDesktop.h"
#include "view/CLumetraAppView.h"
#include "view/FolderListing.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>

#include <cstdio>

namespace
{
enum class Face { Gui, List, Info, Status, Screenshot, FileCommand, Wallpaper, SaveAs };

Face FaceOf(CommandLine::Face face)
{
    switch (face)
    {
    case CommandLine::Face::List: return Face::List;
    case CommandLine::Face::Info: return Face::Info;
    case CommandLine::Face::Status: return Face::Status;
    case CommandLine::Face::Screenshot: return Face::Screenshot;
    case CommandLine::Face::FileCommand: return Face::FileCommand;
    case CommandLine::Face::Wallpaper: return Face::Wallpaper;
    case CommandLine::Face::SaveAs: return Face::SaveAs;
    default: return Face::Gui;
    }
}

void Print(FILE* out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fputc('\n', out);
}

// Runs the event loop until nothing posted is left, so deferred work has happened.
void Settle()
{
    for (int round = 0; round < 20; ++round)
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

int RunList(const QString& folder)
{
    const QRgb window = QPalette().color(QPalette::Base).rgb();
    const QString pattern = MakeDateTimeFormat(LocaleDateTimePicture(QLocale::system()));
    FileItemList items;
    if (!Listing::ReadFolder(folder, window, pattern, &items))
    {
        Print(stderr, QStringLiteral("The folder '%1' cannot be read.").arg(folder));
        return 1;
    }
    for (const auto& item : items) Print(stdout, Listing::Line(*item));
    return 0;
}

int RunInfo(const QString& file)
{
    const ImageInformation info = ImageInfo::Read(file);
    if (!info.ok)
    {
        Print(stderr, QStringLiteral("The file '%1' cannot be read: %2").arg(NativeName::Shown(file), info.error));
        return 1;
    }
    for (const QString& line : info.Lines()) Print(stdout, line);
    return 0;
}

// The list face of the file's folder with the file's row selected and its preview shown.
bool SelectInBrowser(CMainFrame* frame, const QString& file)
{
    CLumetraAppView* view = frame ? frame->GetAppView() : nullptr;
    if (!NativeName::Exists(file))
    {
        Print(stderr, QStringLiteral("The file '%1' does not exist.").arg(NativeName::Shown(file)));
        return false;
    }
    const QString path = QFileInfo(file).absoluteFilePath(); // text only: the carried bytes stay
    if (!view || !view->SelectFileInList(path))
    {
        Print(stderr, QStringLiteral("The file '%1' is not listed in its folder.").arg(NativeName::Shown(file)));
        return false;
    }
    if (CLeftView* left = frame->GetLeftView(); left && left->Preview())
        left->Preview()->ImageControl(); // waits for the preview's decode
    return true;
}

// The exact bytes of the absolute name a start opens (empty without one).
QByteArray HandedOverName(const QStringList& rest)
{
    const CommandLineInfo info = CLumetraAppApp::ParseCommandLine(rest);
    return info.path.isEmpty() ? QByteArray() : NativeName::FromText(info.path);
}

// The style's command, run as the menu runs it, on the image the start-up loaded.
int RunWallpaper(CMainFrame* frame, WallpaperStyle style)
{
    CLumetraAppView* view = frame->GetAppView();
    if (!view || !view->IsImageLoaded())
    {
        Print(stderr, frame->StatusText());
        return 1;
    }
    const int id = style == WallpaperStyle::Tile ? ID_WALLPAPER_TILE : style == WallpaperStyle::Stretch ? ID_WALLPAPER_STRETCH : ID_WALLPAPER_CENTER;
    frame->SetActivePane(view);
    if (!frame->RouteCommand(id) || !view->LastWallpaperApplied())
    {
        Print(stderr, frame->StatusText());
        return 1;
    }
    return 0;
}

// Qt's offscreen platform says on every window it shows that it keeps no size hints: noise in a
// headless command's messages, which scripts read. Everything else Qt says passes on.
QtMessageHandler g_qtMessages = nullptr;
void WithoutOffscreenNoise(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text == QLatin1String("This plugin does not support propagateSizeHints()")) return;
    if (g_qtMessages) g_qtMessages(type, context, text);
}
} // namespace

int RunVevivedUdi(int argc, char** argv)
{
    const CommandLine cmd = CommandLine::Parse(argc, argv);
    switch (cmd.face)
    {
    case CommandLine::Face::Help: Print(stdout, CommandLine::Usage().chopped(1)); return 0;
    case CommandLine::Face::Version: Print(stdout, CommandLine::Version().chopped(1)); return 0;
    case CommandLine::Face::Error:
        Print(stderr, cmd.error);
        Print(stderr, CommandLine::Usage().chopped(1));
        return 2;
    default: break;
    }
    const Face face = FaceOf(cmd.face);
    // Decoders are forked from a copy of the program made now, while it has a single thread. A
    // window or status line on a named file or folder decodes soon: its decoder is made now too.
    const bool decodesSoon = (face == Face::Gui || face == Face::Screenshot || face == Face::Status) && !cmd.rest.isEmpty();
    CDecoderPool::StartZygote(decodesSoon);
    const QString& out = cmd.out;
    const QString& select = cmd.select;
    const QString& styleName = cmd.styleName;
    QStringList rest = cmd.rest;
    const int fileCommand = cmd.fileCommand == CommandLine::FileCommand::CopyTo   ? ID_COPY_TO
                            : cmd.fileCommand == CommandLine::FileCommand::MoveTo ? ID_MOVE_TO
                                                                                  : ID_DELETE;
    if (face != Face::Gui)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        g_qtMessages = qInstallMessageHandler(WithoutOffscreenNoise);
    }
    // A window nobody sees stores nothing: its layout, recent files and choices stay in memory.
    if (face == Face::List || face == Face::Info || face == Face::Status || face == Face::Screenshot || face == Face::FileCommand)
        CRegHive::SetVolatile(true);
    // Setting the wallpaper changes the desktop's values and nothing else of the user's.
    if (face == Face::Wallpaper) CRegHive::SetVolatile(true, CWallpaperSetter::DesktopKeyPath());

    CLumetraAppApp app(argc, argv);
    // Before any thread of ours starts; a platform that shows no windows asks for no bus.
    if (QGuiApplication::platformName() != QLatin1String("offscreen") && QGuiApplication::platformName() != QLatin1String("minimal"))
        SessionBus::SettleAbsentBus();
    // A face that builds the window gets what its first paint needs made on a second thread
    // (started now: beside Qt's own start its memory mappings cost both threads more). A window
    // that paints a photo before its bars needs none of it first: the thread would only take
    // the processors from that paint, and the bars load what they need after it.
    const bool barsWait = face == Face::Gui && CLumetraAppApp::ParseCommandLine(rest).kind == CommandLineInfo::File &&
                          CMainFrame::BarsCanWait();
    if (face != Face::List && face != Face::Info && face != Face::SaveAs && !barsWait) StartWarmUp::Begin();
    // Such a window takes its icon with its bars, after the photo's first paint.
    if (!barsWait) CLumetraAppApp::ProvideWindowIcon();
    Settings::ApplyDecoderSettings();
    if (face == Face::List)
    {
        if (rest.isEmpty())
        {
            Print(stderr, QStringLiteral("usage: vevivedudi --list FOLDER"));
            return 2;
        }
        rest.removeAll(QStringLiteral("--"));
        return RunList(rest.first());
    }
    if (face == Face::Info)
    {
        rest.removeAll(QStringLiteral("--"));
        if (rest.size() != 1)
        {
            Print(stderr, QStringLiteral("usage: vevivedudi --info FILE"));
            return 2;
        }
        return RunInfo(rest.first());
    }
    if (face != Face::Gui)
    {
        // Nothing may wait for a person: every question is answered with its default.
        CPrompts::SetAnswerer([](const PromptRecord& r) {
            if (r.kind == QLatin1String("message")) Print(stderr, r.text);
            return r.kind == QLatin1String("message") ? IDOK : IDCANCEL;
        });
    }
    if (face == Face::SaveAs) return RunSaveAs(rest);
    if (face == Face::Status && rest.isEmpty())
    {
        Print(stderr, QStringLiteral("usage: vevivedudi --status FILE"));
        return 2;
    }
    if (face == Face::FileCommand && rest.isEmpty())
    {
        Print(stderr, QStringLiteral("usage: vevivedudi --copy-to FOLDER FILE | --move-to FOLDER FILE | --delete FILE"));
        return 2;
    }
    WallpaperStyle style = WallpaperStyle::Center;
    if (face == Face::Wallpaper && !Wallpaper::StyleFromName(styleName, &style))
    {
        Print(stderr, QStringLiteral("usage: vevivedudi --wallpaper FILE center|tile|stretch"));
        return 2;
    }
    // "Use one window": a window that runs takes this start's file or folder, and this start ends.
    if (face == Face::Gui && select.isEmpty() && COneWindow::HandOver(HandedOverName(rest))) return 0;
    if (!app.InitInstance(rest)) return 1;
    CMainFrame* frame = app.MainFrame();
    // A status line needs no bars; everything else shows or acts with them.
    if (face != Face::Gui && face != Face::Status) frame->EnsureBars();
    if (face == Face::Gui && select.isEmpty())
    {
        CSettingsKey key;
        if (key.IsOpen() && Settings::Flag(key.ReadDWORDOr0(Settings::kOneWindow))) app.SetOneWindow(true);
    }
    if (!select.isEmpty())
    {
        Settle(); // laid out, so the preview decodes for its real size
        if (!SelectInBrowser(frame, select))
        {
            frame->close();
            app.ExitInstance();
            return 1;
        }
    }
    if (face == Face::Gui)
    {
        const int code = app.exec();
        app.ExitInstance();
        return code;
    }
    Settle();
    // What the window shows is complete: the pixels decoded on the worker are painted.
    if (CLumetraAppView* view = frame->GetAppView(); view && (face == Face::Status || face == Face::Screenshot))
    {
        view->ImageControl()->FinishDecoding();
        QCoreApplication::sendPostedEvents(view); // a decode that failed is reported to the view
    }
    frame->UpdateCommandUI();
    int code = 0;
    if (face == Face::FileCommand)
        code = RunFileCommand(frame, fileCommand, out);
    else if (face == Face::Wallpaper)
        code = RunWallpaper(frame, style);
    else if (face == Face::Status)
    {
        Print(stdout, frame->StatusText());
        const CLumetraAppView* view = frame->GetAppView();
        code = (view && view->IsImageLoaded()) ? 0 : 1;
        // Why the image could not be shown, for scripts (the status line only says that it was not).
        if (code && view && !view->ImageControl()->LastError().isEmpty()) Print(stderr, view->ImageControl()->LastError());
    }
    else
    {
        const QImage shot = frame->grab().toImage();
        QByteArray png;
        QString why;
        FileOpResult written = FileOpResult::Refusal(QStringLiteral("The window could not be captured."), {});
        if (!shot.isNull() && EncodeImage(shot, SavePng, -1, &png, &why))
            written = FileOps::WriteWholeFile(NativeName::FromText(out), png); // the name's own bytes
        else if (!why.isEmpty())
            written.message = why;
        if (!written)
        {
            Print(stderr, QStringLiteral("The screenshot could not be written to '%1': %2").arg(NativeName::Shown(out), written.message));
            code = 1;
        }
    }
    frame->close();
    app.ExitInstance();
    return code;
}
