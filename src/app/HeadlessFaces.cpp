#include "app/HeadlessFaces.h"

#include "app/CLumetraAppApp.h"
#include "app/HeadlessFileCommands.h"
#include "app/HeadlessSaveAs.h"
#include "foldertree/ShellText.h"
#include "frame/CLeftView.h"
#include "frame/CMainFrame.h"
#include "frame/CommandIds.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageWriter.h"
#include "preview/CPreviewFormEx.h"
#include "platform/CWallpaperSetter.h"
#include "platform/MessageBox.h"
#include "platform/NativeName.h"
#include "platform/RegHive.h"
#include "platform/TempOutput.h"
#include "platform/WallpaperDesktop.h"
#include "view/CLumetraAppView.h"
#include "view/FolderListing.h"

#include <QFileInfo>
#include <QPalette>

#include <cstdio>
#include <cstring>

namespace
{
enum class Face { Gui, List, Status, Screenshot, FileCommand, Wallpaper, SaveAs };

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
} // namespace

int RunVevivedUdi(int argc, char** argv)
{
    Face face = Face::Gui;
    QString out;
    QString select;
    int fileCommand = 0;
    QString styleName;
    QStringList rest;
    for (int i = 1; i < argc; ++i)
    {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0)
        {
            // Every argument after it is a name, even one that starts with "-".
            rest.append(QStringLiteral("--"));
            for (++i; i < argc; ++i) rest.append(NativeName::ToText(QByteArray(argv[i])));
            break;
        }
        if (std::strcmp(a, "--list") == 0) face = Face::List;
        else if (std::strcmp(a, "--status") == 0) face = Face::Status;
        else if (std::strcmp(a, "--screenshot") == 0)
        {
            if (i + 1 >= argc)
            {
                std::fputs("usage: vevivedudi --screenshot OUT.png [FILE|FOLDER]\n", stderr);
                return 2;
            }
            face = Face::Screenshot;
            out = NativeName::ToText(QByteArray(argv[++i]));
        }
        else if (std::strcmp(a, "--save-as") == 0)
        {
            face = Face::SaveAs;
            for (++i; i < argc; ++i) rest.append(NativeName::ToText(QByteArray(argv[i])));
        }
        else if (std::strcmp(a, "--select") == 0 && i + 1 < argc)
            select = NativeName::ToText(QByteArray(argv[++i]));
        else if ((std::strcmp(a, "--copy-to") == 0 || std::strcmp(a, "--move-to") == 0) && i + 1 < argc)
        {
            face = Face::FileCommand;
            fileCommand = a[2] == 'c' ? ID_COPY_TO : ID_MOVE_TO;
            out = NativeName::ToText(QByteArray(argv[++i]));
        }
        else if (std::strcmp(a, "--delete") == 0)
        {
            face = Face::FileCommand;
            fileCommand = ID_DELETE;
        }
        else if (std::strcmp(a, "--wallpaper") == 0 && i + 2 < argc)
        {
            face = Face::Wallpaper;
            rest.append(NativeName::ToText(QByteArray(argv[++i])));
            styleName = QString::fromLocal8Bit(argv[++i]);
        }
        else
            rest.append(NativeName::ToText(QByteArray(a))); // a name keeps its own bytes
    }
    if (face != Face::Gui) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A window nobody sees stores nothing: its layout, recent files and choices stay in memory.
    if (face == Face::List || face == Face::Status || face == Face::Screenshot || face == Face::FileCommand)
        CRegHive::SetVolatile(true);
    // Setting the wallpaper changes the desktop's values and nothing else of the user's.
    if (face == Face::Wallpaper) CRegHive::SetVolatile(true, CWallpaperSetter::DesktopKeyPath());

    CLumetraAppApp app(argc, argv);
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
    if (!app.InitInstance(rest)) return 1;
    CMainFrame* frame = app.MainFrame();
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
