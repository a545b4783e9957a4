// The desktops' own tools for setting the wallpaper, and the argument vectors they are run
// with. Nothing here runs anything: CWallpaperSetter does.
#pragma once

#include "platform/WallpaperDesktop.h"

#include <QList>
#include <QStringList>

enum class WallpaperTool
{
    GnomeSettings,    // gsettings, org.gnome.desktop.background
    CinnamonSettings, // gsettings, org.cinnamon.desktop.background
    MateSettings,     // gsettings, org.mate.background
    Xfconf,           // xfconf-query over every backdrop of the xfce4-desktop channel
    PlasmaDBus,       // org.kde.plasmashell evaluateScript, in process
    PlasmaQdbus,      // the same through the qdbus tool
    PcmanfmQt,
    Pcmanfm,
    Swaybg, // started detached; it keeps running to draw the background
    Feh,
    Xwallpaper,
    Portal, // org.freedesktop.portal.Wallpaper, in process
};

struct ToolCall
{
    QString program;
    QStringList arguments;
    bool optional = false; // its failure does not fail the tool (a key older desktops lack)
};

namespace Wallpaper
{
// The tools to try for a desktop, best first; the portal always comes last.
QList<WallpaperTool> ToolsFor(DesktopKind kind);
// Programs that can do the tool's work, looked for on PATH in this order; empty when the
// tool runs in process.
QStringList ProgramNames(WallpaperTool tool);
QString ToolName(WallpaperTool tool);
// Tools that cannot read BMP get a PNG.
bool NeedsPng(WallpaperTool tool);
bool IsDetached(WallpaperTool tool);

// The calls that show `file` in `style` through `program` (one of ProgramNames). Not for
// Xfconf, whose calls depend on the properties it lists, nor for the in-process tools.
QList<ToolCall> Calls(WallpaperTool tool, const QString& program, const QString& file, WallpaperStyle style);

// Xfce: the listing call, then one call per backdrop property found in its output (every
// monitor and workspace); the first monitor's when none is listed yet.
ToolCall XfconfListCall(const QString& program);
QList<ToolCall> XfconfCalls(const QString& program, const QString& listOutput, const QString& file, WallpaperStyle style);
int XfceImageStyle(WallpaperStyle style);

// Plasma: the desktop script that sets the image plugin's image and fill mode on every desktop.
QString PlasmaScript(const QString& file, WallpaperStyle style);
int PlasmaFillMode(WallpaperStyle style);
} // namespace Wallpaper
