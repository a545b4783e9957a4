/*
 * Turns a desktop kind and a wallpaper style into the command lines that set the wallpaper.
 * ToolsFor gives the tools to try in order, ending with the portal; ProgramNames gives the
 * executables a tool may run as; Calls builds the argument lists for one tool and one program.
 * Xfconf takes two steps: XfconfListCall lists the channel's properties, and XfconfCalls builds
 * the setting calls from that listing. Xfconf, PlasmaDBus and Portal get no calls from Calls.
 */
#include "platform/WallpaperTools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace Wallpaper
{
namespace
{
// gsettings picture-options values.
QString GnomeOption(WallpaperStyle style)
{
    // Tile maps to "wallpaper", Stretch to "stretched", and Center or any other value to
    // "centered".
    switch (style)
    {
    case WallpaperStyle::Tile: return QStringLiteral("wallpaper");
    case WallpaperStyle::Stretch: return QStringLiteral("stretched");
    case WallpaperStyle::Center: break;
    }
    return QStringLiteral("centered");
}

// The arguments of "gsettings set SCHEMA KEY VALUE", without the program itself.
QStringList GSet(const QString& schema, const QString& key, const QString& value)
{
    return {QStringLiteral("set"), schema, key, value};
}

QString FileUri(const QString& file) { return QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded); }

// A JavaScript string literal holding `text` exactly: JSON's escaping, plus the two line
// separators that JSON leaves alone and older script engines do not.
QString ScriptString(const QString& text)
{
    // A one-element array serialises compactly as ["..."]; cutting its first and last byte leaves
    // just the quoted, escaped string with its quotes.
    QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    QString literal = QString::fromUtf8(json.mid(1, json.size() - 2));
    literal.replace(QChar(0x2028), QLatin1String("\\u2028"));
    literal.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return literal;
}
} // namespace

QList<WallpaperTool> ToolsFor(DesktopKind kind)
{
    // The desktop's own tools come first; KDE and X11 each have a second choice after the first.
    QList<WallpaperTool> tools;
    switch (kind)
    {
    case DesktopKind::Gnome: tools = {WallpaperTool::GnomeSettings}; break;
    case DesktopKind::Cinnamon: tools = {WallpaperTool::CinnamonSettings}; break;
    case DesktopKind::Mate: tools = {WallpaperTool::MateSettings}; break;
    case DesktopKind::Xfce: tools = {WallpaperTool::Xfconf}; break;
    case DesktopKind::Kde: tools = {WallpaperTool::PlasmaDBus, WallpaperTool::PlasmaQdbus}; break;
    case DesktopKind::Lxqt: tools = {WallpaperTool::PcmanfmQt}; break;
    case DesktopKind::Lxde: tools = {WallpaperTool::Pcmanfm}; break;
    case DesktopKind::Wlroots: tools = {WallpaperTool::Swaybg}; break;
    case DesktopKind::X11: tools = {WallpaperTool::Feh, WallpaperTool::Xwallpaper}; break;
    case DesktopKind::Unknown: break;
    }
    // The portal is appended for every kind, so the list is never empty and Unknown gets the
    // portal alone.
    tools.append(WallpaperTool::Portal);
    return tools;
}

QStringList ProgramNames(WallpaperTool tool)
{
    switch (tool)
    {
    case WallpaperTool::GnomeSettings:
    case WallpaperTool::CinnamonSettings:
    case WallpaperTool::MateSettings: return {QStringLiteral("gsettings")};
    case WallpaperTool::Xfconf: return {QStringLiteral("xfconf-query")};
    case WallpaperTool::PlasmaQdbus:
        // Several names under which the same qdbus program may be installed.
        return {QStringLiteral("qdbus6"), QStringLiteral("qdbus-qt6"), QStringLiteral("qdbus"), QStringLiteral("qdbus-qt5")};
    case WallpaperTool::PcmanfmQt: return {QStringLiteral("pcmanfm-qt")};
    case WallpaperTool::Pcmanfm: return {QStringLiteral("pcmanfm")};
    case WallpaperTool::Swaybg: return {QStringLiteral("swaybg")};
    case WallpaperTool::Feh: return {QStringLiteral("feh")};
    case WallpaperTool::Xwallpaper: return {QStringLiteral("xwallpaper")};
    case WallpaperTool::PlasmaDBus:
    // These two run no program of their own, so they have no names.
    case WallpaperTool::Portal: break;
    }
    return {};
}

QString ToolName(WallpaperTool tool)
{
    switch (tool)
    {
    case WallpaperTool::PlasmaDBus: return QStringLiteral("plasmashell over D-Bus");
    case WallpaperTool::PlasmaQdbus: return QStringLiteral("qdbus");
    case WallpaperTool::Portal: return QStringLiteral("the desktop portal");
    // Every other tool is called by its first program name; value(0) gives an empty string if the
    // list is empty.
    default: return ProgramNames(tool).value(0);
    }
}

bool NeedsPng(WallpaperTool tool)
{
    return tool == WallpaperTool::Swaybg || tool == WallpaperTool::Xwallpaper || tool == WallpaperTool::Portal;
}

bool IsDetached(WallpaperTool tool) { return tool == WallpaperTool::Swaybg; }

QList<ToolCall> Calls(WallpaperTool tool, const QString& program, const QString& file, WallpaperStyle style)
{
    // The style names double as the mode words of pcmanfm, swaybg and xwallpaper, so Tile becomes
    // --wallpaper-mode=tile, -m tile or --tile.
    const QString mode = StyleName(style); // center, tile, stretch
    switch (tool)
    {
    case WallpaperTool::GnomeSettings:
    {
        const QString schema = QStringLiteral("org.gnome.desktop.background");
        // Three gsettings calls on one schema: the style, then the picture and the dark-style
        // picture, both as file URIs.
        return {{program, GSet(schema, QStringLiteral("picture-options"), GnomeOption(style))},
                {program, GSet(schema, QStringLiteral("picture-uri"), FileUri(file))},
                // The dark style's picture (GNOME 42 and later); older versions have no such key.
                {program, GSet(schema, QStringLiteral("picture-uri-dark"), FileUri(file)), true}};
    }
    case WallpaperTool::CinnamonSettings:
    {
        const QString schema = QStringLiteral("org.cinnamon.desktop.background");
        return {{program, GSet(schema, QStringLiteral("picture-options"), GnomeOption(style))},
                {program, GSet(schema, QStringLiteral("picture-uri"), FileUri(file))}};
    }
    case WallpaperTool::MateSettings:
    {
        const QString schema = QStringLiteral("org.mate.background");
        // MATE's key takes a plain path, not a URI as GNOME and Cinnamon do.
        return {{program, GSet(schema, QStringLiteral("picture-options"), GnomeOption(style))},
                {program, GSet(schema, QStringLiteral("picture-filename"), file)}};
    }
    case WallpaperTool::PlasmaQdbus:
        // The qdbus arguments are service, object path and method, then the whole script as one
        // argument.
        return {{program,
                 {QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                  QStringLiteral("org.kde.PlasmaShell.evaluateScript"), PlasmaScript(file, style)}}};
    case WallpaperTool::PcmanfmQt:
    case WallpaperTool::Pcmanfm:
        // pcmanfm and pcmanfm-qt share one syntax, each option joined to its value by '='; the
        // file is part of a single argument, so spaces in it need no quoting.
        return {{program, {QStringLiteral("--set-wallpaper=") + file, QStringLiteral("--wallpaper-mode=") + mode}}};
    case WallpaperTool::Swaybg:
        // "-o *" applies the image to every output.
        return {{program, {QStringLiteral("-o"), QStringLiteral("*"), QStringLiteral("-i"), file, QStringLiteral("-m"), mode}}};
    case WallpaperTool::Feh:
    {
        // feh has no mode word of its own: --bg-tile, --bg-scale, else --bg-center.
        const char* option = style == WallpaperStyle::Tile ? "--bg-tile" : style == WallpaperStyle::Stretch ? "--bg-scale" : "--bg-center";
        return {{program, {QString::fromLatin1(option), file}}};
    }
    // xwallpaper takes the style as the option itself, followed by the file: "--stretch FILE".
    case WallpaperTool::Xwallpaper: return {{program, {QStringLiteral("--") + mode, file}}};
    case WallpaperTool::Xfconf:
    case WallpaperTool::PlasmaDBus:
    case WallpaperTool::Portal: break;
    }
    return {};
}

ToolCall XfconfListCall(const QString& program)
{
    // "xfconf-query -c xfce4-desktop -l" prints every property path of the channel, one per line;
    // that output is what XfconfCalls reads.
    return {program, {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-l")}};
}

int XfceImageStyle(WallpaperStyle style)
{
    // 1 centred, 2 tiled, 3 stretched (0 none, 4 scaled, 5 zoomed).
    switch (style)
    {
    case WallpaperStyle::Tile: return 2;
    case WallpaperStyle::Stretch: return 3;
    case WallpaperStyle::Center: break;
    }
    return 1;
}

QList<ToolCall> XfconfCalls(const QString& program, const QString& listOutput, const QString& file, WallpaperStyle style)
{
    const QStringList channel = {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p")};
    const QString styleText = QString::number(XfceImageStyle(style));
    QList<ToolCall> calls;
    // Each listed property ending in last-image gets the file and each ending in image-style gets
    // the number, so every monitor and workspace listed changes: two monitors with one workspace
    // each give four calls.
    for (const QString& rawLine : listOutput.split(u'\n'))
    {
        const QString property = rawLine.trimmed();
        // Only backdrop properties, each one whole word without spaces.
        if (!property.startsWith(QLatin1String("/backdrop/")) || property.contains(u' ')) continue;
        if (property.endsWith(QLatin1String("/last-image")))
            calls.append({program, channel + QStringList{property, QStringLiteral("-s"), file}});
        else if (property.endsWith(QLatin1String("/image-style")))
            calls.append({program, channel + QStringList{property, QStringLiteral("-s"), styleText}});
    }
    // Nothing matched, as with an empty listing: the first monitor's first workspace is written
    // instead, with -n and -t creating each property with its type if it is missing.
    if (calls.isEmpty())
    {
        const QString base = QStringLiteral("/backdrop/screen0/monitor0/workspace0/");
        calls.append({program, channel + QStringList{base + QStringLiteral("last-image"), QStringLiteral("-n"),
                                                     QStringLiteral("-t"), QStringLiteral("string"), QStringLiteral("-s"), file}});
        calls.append({program, channel + QStringList{base + QStringLiteral("image-style"), QStringLiteral("-n"),
                                                     QStringLiteral("-t"), QStringLiteral("int"), QStringLiteral("-s"), styleText}});
    }
    return calls;
}

int PlasmaFillMode(WallpaperStyle style)
{
    // The image plugin's FillMode: 0 stretch, 3 tile, 6 centred without scaling.
    switch (style)
    {
    case WallpaperStyle::Tile: return 3;
    case WallpaperStyle::Stretch: return 0;
    case WallpaperStyle::Center: break;
    }
    return 6;
}

QString PlasmaScript(const QString& file, WallpaperStyle style)
{
    // For every desktop the script switches to the image plugin, selects its General group and
    // writes both keys: %1 is the quoted, escaped URI and %2 the fill-mode number.
    return QStringLiteral("var all = desktops();\n"
                          "for (var i = 0; i < all.length; i++) {\n"
                          "    var d = all[i];\n"
                          "    d.wallpaperPlugin = \"org.kde.image\";\n"
                          "    d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
                          "    d.writeConfig(\"Image\", %1);\n"
                          "    d.writeConfig(\"FillMode\", %2);\n"
                          "}\n")
        .arg(ScriptString(FileUri(file)), QString::number(PlasmaFillMode(style))); // one pass: the URI may hold "%2"
}
} // namespace Wallpaper
