// Setting the shown image as the desktop wallpaper: the style values in the desktop settings
// key, the bitmap in the program's data folder, then the desktop is told.
#include "view/CLumetraAppView.h"

#include "app/CCEReg.h"
#include "frame/CMainFrame.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageWriter.h"
#include "platform/CWallpaperSetter.h"
#include "platform/DataFolder.h"
#include "platform/WaitCursor.h"
#include "preview/CPreviewFormEx.h"
#include "view/ImageSaving.h"

#include <QGuiApplication>
#include <QScreen>

namespace
{
const char kFailurePrefix[] = "The wallpaper could not be set: ";
}

void CLumetraAppView::OnWallpaperCenter() { SetWallpaper(WallpaperStyle::Center); }
void CLumetraAppView::OnWallpaperTile() { SetWallpaper(WallpaperStyle::Tile); }
void CLumetraAppView::OnWallpaperStretch() { SetWallpaper(WallpaperStyle::Stretch); }

void CLumetraAppView::OnSetWallpaper()
{
    if (!HasFileCommandTarget()) return;
    OnWallpaperCenter();
}

// Like the file commands: in the list face only with a highlighted image row.
void CLumetraAppView::OnUpdateWallpaper(CCmdUI& ui) { ui.Enable(HasFileCommandTarget()); }

void CLumetraAppView::SetWallpaper(WallpaperStyle style)
{
    StartSlideShow(false); // the slide on screen is the one set
    CCEReg reg;
    HKEY key = reg.OpenKey(HKEY_CURRENT_USER, CWallpaperSetter::DesktopKeyPath(), false);
    if (!key)
    {
        ReportWallpaper(false, QStringLiteral("the settings key \"%1\" cannot be opened").arg(CWallpaperSetter::DesktopKeyPath()));
        return;
    }
    // Tiling keeps the "WallpaperStyle" that was there; centring writes "1".
    if (style != WallpaperStyle::Tile)
        reg.SetString(key, QStringLiteral("WallpaperStyle"), style == WallpaperStyle::Center ? QStringLiteral("1") : QStringLiteral("2"));
    reg.SetString(key, QStringLiteral("TileWallpaper"), style == WallpaperStyle::Tile ? QStringLiteral("1") : QStringLiteral("0"));
    reg.CloseKey(key);
    ApplyWallpaper();
}

bool CLumetraAppView::ApplyWallpaper()
{
    CWaitCursor wait;
    const QString folder = ProgramDataFolder();
    const QString path = folder.isEmpty() ? QString() : folder + QStringLiteral("/LumetraWallpaper.bmp");
    if (path.isEmpty())
    {
        ReportWallpaper(false, QStringLiteral("the program's data folder cannot be created"));
        return false;
    }
    // The image as shown (rotated), also while the list is up; its full decode and the bitmap's
    // writing run on the worker with the desktop's tools.
    CVevivedUdi* source = ShownImageControl();
    PreparedSave bitmap;
    bitmap.pixels = source ? source->ShownImageJob() : nullptr;
    bitmap.path = path;
    bitmap.code = SaveWallpaperBmp;
    if (!bitmap.pixels)
    {
        const QString error = source ? source->LastError() : QString();
        ReportWallpaper(false, QStringLiteral("'%1' cannot be written%2").arg(path, error.isEmpty() ? QString() : QStringLiteral(": ") + error));
        return false;
    }
    CWallpaperSetter setter;
    // The offscreen platform's screen is no real one: the image's own size serves then.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && QGuiApplication::platformName() != QLatin1String("offscreen"))
        setter.SetScreenSize(screen->geometry().size() * screen->devicePixelRatio());
    // Decoding, writing and the desktop's own tools may take seconds: the window paints meanwhile.
    WallpaperResult result;
    RunLongCommand(QStringLiteral("Setting the wallpaper..."), [&setter, &result, &path, &bitmap] {
        QString error;
        if (!WritePreparedSave(bitmap, &error))
        {
            result.ok = false;
            result.message = QStringLiteral("'%1' cannot be written%2").arg(path, error.isEmpty() ? QString() : QStringLiteral(": ") + error);
            return false;
        }
        result = setter.SetDeskWallpaper(path);
        return result.ok;
    });
    ReportWallpaper(result.ok, result.message);
    return result.ok;
}

void CLumetraAppView::ReportWallpaper(bool applied, const QString& reason)
{
    m_bWallpaperApplied = applied;
    m_strWallpaperError = applied ? QString() : reason;
    if (!m_pFrame) return;
    const QString prefix = QString::fromLatin1(kFailurePrefix);
    if (!applied)
        m_pFrame->SetStatusText(prefix + reason + u'.');
    else if (m_pFrame->StatusText().startsWith(prefix) && IsImageLoaded())
        UpdateStatusLine(true); // an earlier failure gives way to the image's line again
}
