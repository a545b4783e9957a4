// Tells the desktop to show a wallpaper: finds the desktop, then runs its own tool with an
// argument vector (never a shell) or calls it over D-Bus, all within one time limit. The
// desktop is given its own copy of the bitmap under a name that changes each time, since
// some desktops cache by name; copies no longer shown are removed.
#pragma once

#include "platform/WallpaperTools.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

class QDBusConnection;

struct WallpaperResult
{
    bool ok = false;
    QString tool;      // the tool that applied it
    QString shownPath; // the file the desktop was given
    QString message;   // why it failed
};

class CWallpaperSetter
{
public:
    static constexpr int kTimeLimitMs = 4000;

    explicit CWallpaperSetter(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

    // The screen the portal's composition is made for; the image's own size when unset.
    void SetScreenSize(QSize size) { m_screenSize = size; }

    // Stands in for SystemParametersInfo(SPI_SETDESKWALLPAPER): the style comes from the
    // "WallpaperStyle" and "TileWallpaper" values of the desktop settings key.
    WallpaperResult SetDeskWallpaper(const QString& file);
    WallpaperResult Apply(const QString& file, WallpaperStyle style);

    // The desktop settings key exists for every user, as the system's own would.
    static bool ProvideDesktopKey();
    static QString DesktopKeyPath();

private:
    bool RunTool(WallpaperTool tool, const QString& program, const QString& shown, WallpaperStyle style, QString* why);
    bool RunCall(const ToolCall& call, QString* why, QString* output = nullptr);
    // Started to keep running; the one started last time (its id kept in `folder`) is ended.
    bool StartDetached(const ToolCall& call, const QString& folder, QString* why);
    bool CallPlasma(const QString& shown, WallpaperStyle style, QString* why);
    bool CallPortal(const QString& shown, QString* why);
    QString SessionBusAddress() const;
    bool HasSessionBus() const;
    QDBusConnection SessionBus(QString* why) const;
    QString FindProgram(WallpaperTool tool) const;
    QString WriteShownFile(const QString& file, WallpaperTool tool, WallpaperStyle style, QString* why) const;
    static void RemoveStaleFiles(const QString& file, const QString& keep);
    int RemainingMs() const;

    QProcessEnvironment m_env;
    QSize m_screenSize;
    QDeadlineTimer m_deadline;
};
