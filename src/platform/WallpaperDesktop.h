// Which desktop the session runs, and the wallpaper styles every desktop is told about.
#pragma once

#include <QProcessEnvironment>
#include <QString>

enum class WallpaperStyle { Center, Tile, Stretch };

// Desktops that each need their own way of setting the wallpaper.
enum class DesktopKind
{
    Gnome,    // GNOME, Ubuntu, Budgie, Unity, Pantheon: gsettings org.gnome.desktop.background
    Cinnamon, // gsettings org.cinnamon.desktop.background
    Mate,     // gsettings org.mate.background
    Xfce,     // xfconf-query, channel xfce4-desktop
    Kde,      // plasmashell scripting over D-Bus
    Lxqt,     // pcmanfm-qt
    Lxde,     // pcmanfm
    Wlroots,  // Sway and other wlroots compositors: swaybg
    X11,      // any other X11 session: feh, else xwallpaper
    Unknown,  // nothing known: the freedesktop wallpaper portal
};

namespace Wallpaper
{
// From XDG_CURRENT_DESKTOP (a colon-separated list, first known entry wins), then
// DESKTOP_SESSION, then SWAYSOCK, WAYLAND_DISPLAY and DISPLAY.
DesktopKind DetectDesktop(const QProcessEnvironment& env);
QString DesktopName(DesktopKind kind);

// Style names as the command line takes them: "center", "tile", "stretch".
QString StyleName(WallpaperStyle style);
bool StyleFromName(const QString& name, WallpaperStyle* style);

// The style the desktop settings values describe: "TileWallpaper" "1" tiles whatever
// "WallpaperStyle" says; "WallpaperStyle" "2" stretches; anything else centres.
WallpaperStyle StyleFromValues(const QString& wallpaperStyle, const QString& tileWallpaper);
} // namespace Wallpaper
