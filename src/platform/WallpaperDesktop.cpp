/*
 * Maps the session's environment to a desktop kind, and converts wallpaper styles to and from
 * their names and desktop settings values. DetectDesktop runs each candidate name through one
 * lookup table, then falls back to display-server variables. Both name functions for styles go
 * through StyleName, so parsing and printing share one spelling.
 */
#include "platform/WallpaperDesktop.h"

#include <QStringList>

namespace Wallpaper
{
namespace
{
// Matches one desktop name after trimming, lowercasing and dropping an "x-" prefix, so "
// X-Cinnamon " finds cinnamon; on no match *kind is left untouched and false is returned.
bool KindOfName(const QString& rawName, DesktopKind* kind)
{
    QString name = rawName.trimmed().toLower();
    if (name.startsWith(QLatin1String("x-"))) name.remove(0, 2); // "X-Cinnamon"
    static const struct
    {
        const char* name;
        DesktopKind kind;
    } kNames[] = {
        {"gnome", DesktopKind::Gnome},       {"gnome-classic", DesktopKind::Gnome}, {"gnome-flashback", DesktopKind::Gnome},
        {"ubuntu", DesktopKind::Gnome},      {"budgie", DesktopKind::Gnome},        {"budgie-desktop", DesktopKind::Gnome},
        {"unity", DesktopKind::Gnome},       {"pantheon", DesktopKind::Gnome},      {"cinnamon", DesktopKind::Cinnamon},
        {"mate", DesktopKind::Mate},         {"xfce", DesktopKind::Xfce},           {"xfce4", DesktopKind::Xfce},
        {"xubuntu", DesktopKind::Xfce},      {"kde", DesktopKind::Kde},             {"plasma", DesktopKind::Kde},
        {"plasmawayland", DesktopKind::Kde}, {"lxqt", DesktopKind::Lxqt},           {"lxde", DesktopKind::Lxde},
        {"sway", DesktopKind::Wlroots},      {"wlroots", DesktopKind::Wlroots},     {"river", DesktopKind::Wlroots},
        {"wayfire", DesktopKind::Wlroots},   {"labwc", DesktopKind::Wlroots},       {"hyprland", DesktopKind::Wlroots},
        {"niri", DesktopKind::Wlroots},
    };
    for (const auto& n : kNames)
        if (name == QLatin1String(n.name))
        {
            *kind = n.kind;
            return true;
        }
    return false;
}
} // namespace

DesktopKind DetectDesktop(const QProcessEnvironment& env)
{
    DesktopKind kind = DesktopKind::Unknown;
    // Each colon-separated entry in turn: "ubuntu:GNOME" stops at ubuntu, and an unknown first
    // entry such as "foo:KDE" falls through to KDE; empty parts are skipped, so a trailing colon
    // does nothing.
    for (const QString& name : env.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts))
        if (KindOfName(name, &kind)) return kind;
    // Display managers name sessions after their desktop, sometimes with a path.
    const QString session = env.value(QStringLiteral("DESKTOP_SESSION")).section(u'/', -1);
    // section(u'/', -1) keeps the last component, so "/usr/share/xsessions/plasma" gives plasma.
    if (KindOfName(session, &kind)) return kind;
    // The order matters: a Wayland session of an unrecognised compositor stays Unknown even when
    // DISPLAY is also set, because WAYLAND_DISPLAY is tested first.
    if (!env.value(QStringLiteral("SWAYSOCK")).isEmpty()) return DesktopKind::Wlroots;
    if (!env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()) return DesktopKind::Unknown;
    if (!env.value(QStringLiteral("DISPLAY")).isEmpty()) return DesktopKind::X11;
    return DesktopKind::Unknown;
}

QString DesktopName(DesktopKind kind)
{
    switch (kind)
    {
    case DesktopKind::Gnome: return QStringLiteral("GNOME");
    case DesktopKind::Cinnamon: return QStringLiteral("Cinnamon");
    case DesktopKind::Mate: return QStringLiteral("MATE");
    case DesktopKind::Xfce: return QStringLiteral("Xfce");
    case DesktopKind::Kde: return QStringLiteral("KDE Plasma");
    case DesktopKind::Lxqt: return QStringLiteral("LXQt");
    case DesktopKind::Lxde: return QStringLiteral("LXDE");
    case DesktopKind::Wlroots: return QStringLiteral("wlroots");
    case DesktopKind::X11: return QStringLiteral("X11");
    case DesktopKind::Unknown: break;
    }
    // Unknown, and any value outside the enum, reaches this fallback.
    return QStringLiteral("unknown desktop");
}

QString StyleName(WallpaperStyle style)
{
    switch (style)
    {
    case WallpaperStyle::Tile: return QStringLiteral("tile");
    case WallpaperStyle::Stretch: return QStringLiteral("stretch");
    case WallpaperStyle::Center: break;
    }
    // Center, and any value outside the enum, is named "center".
    return QStringLiteral("center");
}

bool StyleFromName(const QString& name, WallpaperStyle* style)
{
    // Compared case-insensitively with each canonical name, so "Tile" and "TILE" both match;
    // *style is written only on a match.
    for (WallpaperStyle s : {WallpaperStyle::Center, WallpaperStyle::Tile, WallpaperStyle::Stretch})
        if (name.compare(StyleName(s), Qt::CaseInsensitive) == 0)
        {
            *style = s;
            return true;
        }
    return false;
}

WallpaperStyle StyleFromValues(const QString& wallpaperStyle, const QString& tileWallpaper)
{
    // Both values are trimmed and compared as exact text: " 1" tiles, but "01" or "true" does not;
    // tiling is tested first, so it wins over any style value.
    if (tileWallpaper.trimmed() == QLatin1String("1")) return WallpaperStyle::Tile;
    if (wallpaperStyle.trimmed() == QLatin1String("2")) return WallpaperStyle::Stretch;
    return WallpaperStyle::Center;
}
} // namespace Wallpaper
