#include "app/CLumetraAppApp.h"

#include "app/CLumetraAppDoc.h"
#include "app/CAppStyle.h"
#include "app/SettingsTable.h"
#include "app/StartWarmUp.h"
#include "app/Version.h"
#include "dialogs/CAboutDlg.h"
#include "dialogs/CTipOfTheDayDlg.h"
#include "frame/CMainFrame.h"
#include "frame/CommandIds.h"
#include "imagecontrol/HeaderProbe.h"
#include "imagecontrol/ImageLoader.h"
#include "imagecontrol/formats/PhotoFormats.h"
#include "imagecontrol/ImageSource.h"
#include "imagecontrol/ZoomMath.h"
#include "platform/CWallpaperSetter.h"
#include "platform/MessageBox.h"
#include "platform/NativeName.h"
#include "platform/PngIcon.h"
#include "platform/RemoteReads.h"
#include "platform/RegHive.h"
#include "platform/TempOutput.h"
#include "view/CLumetraAppView.h"
#include "view/NavigationList.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QScreen>
#include <QStatusBar>
#include <QStandardPaths>

CLumetraAppApp::CLumetraAppApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("VevivedUdi"));
    setOrganizationName(QStringLiteral("Quorvant"));
    setApplicationVersion(QStringLiteral(VEVIVEDUDI_VERSION));
    setDesktopFileName(QStringLiteral(VEVIVEDUDI_APP_ID));
    setStyle(new CAppStyle); // Qt's chosen style, without loading every image plugin for its arrows
    // Without a desktop's platform theme Qt looks for icon themes in its resources only.
    QStringList iconPaths = QIcon::themeSearchPaths();
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (!iconPaths.contains(data + QStringLiteral("/icons")) && QFileInfo(data + QStringLiteral("/icons")).isDir())
            iconPaths << data + QStringLiteral("/icons");
    QIcon::setThemeSearchPaths(iconPaths);
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    // A prepared decode that is dropped stops at its next read, which the JPEG library reports as
    // a damaged file; the program reports its own failures (QT_LOGGING_RULES can turn it back on).
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg.warning=false"));
    // Without a session bus there is no desktop menu bar to export to; asking for one would
    // start dbus-launch to look for a bus while the window is first drawn.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) setAttribute(Qt::AA_DontUseNativeMenuBar);
    m_initImaging.Initialize(); // imaging runs before any window exists
    connect(&m_oneWindow, &COneWindow::NameReceived, this, &CLumetraAppApp::OnNameHandedOver);
    FileOps::IgnoreFileSizeSignal(); // a write past a file-size limit fails with its reason
}

CLumetraAppApp::~CLumetraAppApp()
{
    StartWarmUp::Finish();
    delete m_pMainFrame;
    // Decodes prepared ahead stop and are waited for while Qt is still whole, whatever the face.
    CImageLoader::Instance().Shutdown();
    m_initImaging.Deinitialize();
}

QStringList CLumetraAppApp::AppIconFiles()
{
    QStringList files;
    for (int side : {16, 22, 24, 32, 48, 64, 128})
        files << QStringLiteral(":/appicon/hicolor/%1x%1/apps/" VEVIVEDUDI_APP_ID ".png").arg(side);
    return files;
}

QIcon CLumetraAppApp::AppIcon() { return PngIcon::Make(AppIconFiles()); }

void CLumetraAppApp::ProvideWindowIcon()
{
    // Every window's, the frame's included. A window shown before it (a photo painted before its
    // bars) takes it when it comes: reading its images and sending them to the X server and the
    // window manager would delay the window's first paint.
    if (qApp && QApplication::windowIcon().isNull()) QApplication::setWindowIcon(AppIcon());
}

CLumetraAppApp* CLumetraAppApp::Instance() { return qobject_cast<CLumetraAppApp*>(QCoreApplication::instance()); }

CMainFrame* CLumetraAppApp::MainFrame() const { return m_pMainFrame.data(); }

QWidget* CLumetraAppApp::MainWindow()
{
    CLumetraAppApp* app = Instance();
    return app ? app->m_pMainFrame.data() : nullptr;
}

QString CLumetraAppApp::OpenFilter()
{
    // The "All formats" entry also lists the further formats the image control reads.
    QString all = QStringLiteral("*.bmp *.gif *.jpg *.tif *.png *.wmf *.ico *.exf *.jpeg *.jpe *.tiff "
                                 "*.webp *.tga *.pbm *.pgm *.ppm *.svg *.BMP *.GIF *.JPG *.JPEG *.TIF *.TIFF *.PNG *.ICO *.WEBP");
    const QStringList listed = all.split(u' ');
    for (const QByteArray& e : Navigation::ShownExtensions())
        for (const QString& pattern : {"*." + QString::fromLatin1(e), "*." + QString::fromLatin1(e).toUpper()})
            if (!listed.contains(pattern)) all += u' ' + pattern;
    return QStringLiteral("All formats (*.*) (") + all + QStringLiteral(")"
                          ";;BMP (*.bmp);;EXF (*.exf);;GIF (*.gif);;ICO (*.ico);;JPG (*.jpg *.jpeg *.jpe);;PNG (*.png)"
                          ";;TIFF (*.tif *.tiff);;WMF (*.wmf)");
}

CommandLineInfo CLumetraAppApp::ParseCommandLine(const QStringList& arguments)
{
    CommandLineInfo info;
    bool names = false; // after "--" every argument is a name
    for (const QString& a : arguments)
    {
        if (!names && a == QLatin1String("--"))
        {
            names = true;
            continue;
        }
        if (!names && (a.startsWith(QLatin1String("--")) || (a.startsWith(u'-') && a.size() > 1))) continue;
        info.hadArgument = true;
        // A relative name means the folder the program was started in; it is made absolute once, here.
        info.path = a.isEmpty() ? a : CLumetraAppDoc::LongPathName(a);
        info.kind = (!a.isEmpty() && CRemoteReads::IsFolder(a)) ? CommandLineInfo::Folder : CommandLineInfo::File;
        break;
    }
    return info;
}

bool CLumetraAppApp::InitInstance(const QStringList& arguments)
{
    m_recentFiles.ReadList();
    CWallpaperSetter::ProvideDesktopKey(); // the desktop's own settings, present for every user
    {
        CSettingsKey key;
        const auto budget = key.IsOpen() ? key.ReadDWORD(Settings::kPrefetchBudget) : std::nullopt;
        CImageLoader::Instance().SetBudget(qint64(budget ? *budget : Settings::kDefaultPrefetchBudgetMB) << 20);
    }
    m_pDocument = new CLumetraAppDoc(this);
    const CommandLineInfo cmd = ParseCommandLine(arguments);
    if (cmd.kind == CommandLineInfo::File) DecodeWhileStarting(CLumetraAppDoc::LongPathName(cmd.path));

    m_pMainFrame = new CMainFrame(m_pDocument);
    // The left pane is made with the list: a start on the image face makes it when first shown.
    const bool listed = cmd.kind == CommandLineInfo::Folder ||
                        (cmd.kind == CommandLineInfo::Nothing && CLumetraAppView::StartsOnList());
    if (!m_pMainFrame->Create(listed, cmd.kind == CommandLineInfo::File))
    {
        delete m_pMainFrame;
        return false;
    }
    if (cmd.kind == CommandLineInfo::File && !OpenDocumentFile(cmd.path))
    {
        delete m_pMainFrame;
        return false;
    }
    // The tree starts on the folder of the argument (or, without one, on the folder listed last).
    if (CLumetraAppView* view = m_pMainFrame->GetAppView(); view && cmd.kind != CommandLineInfo::Nothing)
        view->SetListFolder(cmd.kind == CommandLineInfo::Folder ? CLumetraAppDoc::LongPathName(cmd.path)
                                                                : Navigation::FolderOf(CLumetraAppDoc::LongPathName(cmd.path)));
    m_pMainFrame->InitialUpdate();
    m_pMainFrame->RestoreLayout();
    // A settings file that could not be used (also said on stderr when it was found).
    if (const QStringList problems = CRegHive::Problems(); !problems.isEmpty())
        m_pMainFrame->ShowStartMessage(problems.join(u' '));

    if (CLumetraAppView* view = m_pMainFrame->GetAppView())
    {
        if (cmd.kind == CommandLineInfo::File)
        {
            view->SetCurrentImagePath(CLumetraAppDoc::LongPathName(cmd.path));
            m_pMainFrame->SetLeftPaneHidden(true);
            view->ShowFaces(false); // the image face, even after a start on the list face
            view->OnActualSize();
            view->LoadCurrentImage();
            view->setFocus();
        }
        else if (cmd.kind == CommandLineInfo::Folder)
        {
            // A folder opens listed, as a file manager would show it.
            const QString folder = CLumetraAppDoc::LongPathName(cmd.path);
            // Listed once: the start may have listed it already.
            if (!view->IsListVisible() || view->LastListedFolder() != folder)
            {
                view->SetListFolder(folder);
                view->ShowList(true);
            }
        }
    }
    return true;
}

void CLumetraAppApp::DecodeWhileStarting(const QString& path)
{
    // The image decodes on the loader's worker while the window is made: whole, or a fitted
    // JPEG, PNG or camera raw file (from its preview) reduced for the screen, which the window
    // cannot exceed (so the reduction is never coarser than the window will want, and the
    // window's paint takes it over).
    CSettingsKey key;
    const auto stored = key.IsOpen() ? key.ReadDWORD(Settings::kViewMode) : std::nullopt;
    const int mode = stored ? int(*stored) : 0;
    const ImageHeader header = CRemoteReads::Bounded<ImageHeader>(NativeName::FromText(path),
                                                                  [path] { return ProbeImageFile(path); }, ImageHeader());
    if (!header.isImage) return;
    int denominator = 1;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if ((mode == 1 || mode == 2) && (header.format == RawFormat::JPEG || header.format == RawFormat::PNG || PhotoFormats::IsReadableRaw(path)) &&
        screen)
    {
        const QSize view = screen->size();
        const QSize image(header.width, header.height);
        const int zoom = mode == 1 ? ZoomMath::BestFit(image, view) : ZoomMath::FitToWindow(image, view);
        denominator = CImageSource::DenominatorFor(zoom / 100.0);
    }
    CImageLoader::Instance().Ask(path, 1, FileStamp(), denominator, 0, {});
}

void CLumetraAppApp::SetOneWindow(bool on)
{
    if (on) m_oneWindow.Listen();
    else m_oneWindow.Stop();
}

void CLumetraAppApp::OnNameHandedOver(const QByteArray& name)
{
    if (!m_pMainFrame) return;
    if (m_pMainFrame->isMinimized()) m_pMainFrame->showNormal();
    m_pMainFrame->raise();
    m_pMainFrame->activateWindow();
    if (name.isEmpty()) return;
    const QString path = NativeName::ToText(name);
    if (NativeName::IsFolder(path))
    {
        // A folder opens listed, as at a start with it.
        if (CLumetraAppView* view = m_pMainFrame->GetAppView())
        {
            view->SetListFolder(CLumetraAppDoc::LongPathName(path));
            view->ShowList(true);
        }
        return;
    }
    OpenDocumentFile(path);
}

int CLumetraAppApp::ExitInstance()
{
    m_oneWindow.Stop(); // a later start opens a window of its own
    // The recent-file list was stored with each change, merged with other windows' changes;
    // writing it whole now would drop what they added since.
    return 0;
}

CLumetraAppDoc* CLumetraAppApp::OpenDocumentFile(const QString& path)
{
    if (!m_pDocument || !m_pDocument->OnOpenDocument(path)) return nullptr;
    m_pDocument->SetPathName(path, true);
    return m_pDocument;
}

void CLumetraAppApp::AddToRecentFileList(const QString& path)
{
    m_recentFiles.Add(path);
}

void CLumetraAppApp::OnAppAbout()
{
    CAboutDlg dialog(MainWindow());
    CPrompts::Exec(&dialog, QStringLiteral("about"));
}

void CLumetraAppApp::OnTipOfTheDay()
{
    CTipOfTheDayDlg dialog(MainWindow());
    CPrompts::Exec(&dialog, QStringLiteral("tip-of-the-day"));
}

void CLumetraAppApp::OnFileOpen()
{
    // The dialog starts where the user is: the shown image's folder, else the listed folder.
    QString folder;
    if (CLumetraAppView* view = m_pMainFrame ? m_pMainFrame->GetAppView() : nullptr)
        folder = !view->IsListVisible() && view->IsImageLoaded() ? Navigation::FolderOf(view->CurrentImagePath())
                                                                 : view->ListFolderPath();
    const QString path = CPrompts::GetOpenFileName(MainWindow(), OpenFilter(), QStringLiteral("bmp"), folder);
    if (!path.isEmpty()) OpenDocumentFile(path);
}

void CLumetraAppApp::OnOpenRecentFile(int id)
{
    const int index = id - ID_FILE_MRU_FIRST;
    const QStringList files = m_recentFiles.Files();
    if (index < 0 || index >= files.size()) return;
    const QString path = files[index];
    if (!OpenDocumentFile(path))
    {
        // A file that is gone leaves the list, as the framework does.
        m_recentFiles.Remove(index);
    }
}

bool CLumetraAppApp::HasCommand(int id) const
{
    return id == ID_APP_ABOUT || id == ID_FILE_OPEN || id == ID_TIP_OF_THE_DAY || id == ID_APP_EXIT ||
           (id >= ID_FILE_MRU_FIRST && id < ID_FILE_MRU_FIRST + m_recentFiles.Size());
}

bool CLumetraAppApp::OnCommand(int id)
{
    switch (id)
    {
    case ID_APP_ABOUT: OnAppAbout(); return true;
    case ID_FILE_OPEN: OnFileOpen(); return true;
    case ID_TIP_OF_THE_DAY: OnTipOfTheDay(); return true;
    case ID_APP_EXIT:
        if (m_pMainFrame) m_pMainFrame->close();
        return true;
    default:
        if (id >= ID_FILE_MRU_FIRST && id < ID_FILE_MRU_FIRST + m_recentFiles.Size())
        {
            OnOpenRecentFile(id);
            return true;
        }
        return false;
    }
}
