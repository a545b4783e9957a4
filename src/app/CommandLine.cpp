/*
 * Turns argv into a CommandLine: which face runs, the values its options take, and the names that
 * remain. Options are matched as exact byte strings, and names are converted through NativeName so
 * they keep their bytes. Qt's own options are recognised only so they and their values are
 * skipped, because Qt takes them out of argv itself. The first problem found stops the parse with
 * Face::Error and a message.
 */
#include "app/CommandLine.h"

#include "app/Version.h"
#include "platform/NativeName.h"

#include <cstring>

namespace
{
// Converts the raw argument through NativeName, so a file name that is not valid UTF-8 keeps its
// bytes.
QString Name(const char* a) { return NativeName::ToText(QByteArray(a)); }

bool Is(const char* a, const char* option) { return std::strcmp(a, option) == 0; }

// Qt's own options: they stay in argv for the application object, which takes them out.
bool IsQtOption(const char* a, bool* takesValue)
{
    // Returns true for a Qt option and sets *takesValue when the next argv entry is that option's
    // value. The second loop's odd return sets the flag to false and still returns true.
    static const char* const withValue[] = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry",
                                            "-qwindowicon", "-qwindowtitle", "-session", "-style", "-stylesheet", "-display"};
    static const char* const alone[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
    for (const char* o : withValue)
        if (Is(a, o)) return *takesValue = true;
    for (const char* o : alone)
        if (Is(a, o)) return !(*takesValue = false);
    return false;
}
} // namespace

QString CommandLine::Usage()
{
    return QStringLiteral(
        "Usage: vevivedudi [FILE|FOLDER]\n"
        "       vevivedudi -- FILE|FOLDER\n"
        "       vevivedudi HEADLESS-OPTION ...\n"
        "Browse folders of images and view them.\n"
        "\n"
        "  FILE      shows the image; the folder tree selects its folder\n"
        "  FOLDER    lists the folder and selects it in the tree\n"
        "            (without either, the program starts in the folder listed last time)\n"
        "  --        ends the options: every later argument is a name, even one that starts with \"-\"\n"
        "\n"
        "Headless options run the same code as the window without showing one. Messages go to\n"
        "standard error; the exit status is not 0 when the command fails.\n"
        "  --list FOLDER                        prints one line per entry of the folder: name, image\n"
        "                                       properties, size, type, modified time and row colour\n"
        "  --info FILE                          prints what Image Information shows of FILE, one\n"
        "                                       \"name: value\" a line\n"
        "  --status FILE                        prints the status line the window would show\n"
        "  --screenshot OUT.png [FILE|FOLDER]   writes a picture of the window as it would look\n"
        "  --select FILE                        the list of FILE's folder with FILE selected and\n"
        "                                       previewed (with --screenshot, a picture of it)\n"
        "  --copy-to FOLDER FILE                copies FILE into FOLDER\n"
        "  --move-to FOLDER FILE                moves FILE into FOLDER\n"
        "  --delete FILE                        deletes FILE from the disk (moves it to the trash\n"
        "                                       when \"Move deleted images to the trash\" is set)\n"
        "  --save-as IN OUT [--size WxH] [--quality N]\n"
        "                                       saves IN in the format OUT's extension names\n"
        "  --wallpaper FILE center|tile|stretch sets FILE as the desktop wallpaper\n"
        "\n"
        "  -h, --help                           prints this help and exits\n"
        "  --version                            prints the version and exits\n"
        "\n"
        "Qt's own options (-platform, -style, -session, ...) are passed on to Qt.\n"
        "With \"Use one window\" on (Tools > Options), a start while a window runs opens its FILE\n"
        "or FOLDER in that window instead of a new one.\n"
        "An unknown option or a missing argument prints this text on standard error; the exit\n"
        "status is then 2.\n");
}

QString CommandLine::Version() { return QStringLiteral("VevivedUdi " VEVIVEDUDI_VERSION "\n"); }

CommandLine CommandLine::Parse(int argc, const char* const* argv)
{
    CommandLine c;
    // Records the reason and returns a copy of c, so the caller can return at once with
    // Face::Error.
    auto refuse = [&c](const QString& why) {
        c.face = Face::Error;
        c.error = why;
        return c;
    };
    // True when at least count entries follow index i. For example, with argc 3 and i 1, needs(1,
    // 1) is 2 < 3, so one value exists.
    auto needs = [&](int i, int count) { return i + count < argc; };
    for (int i = 1; i < argc; ++i)
    {
        const char* a = argv[i];
        bool qtValue = false;
        // Everything after "--" is a name, even one that starts with "-". "--" itself is kept
        // first in rest so later readers know this.
        if (Is(a, "--"))
        {
            c.rest.append(QStringLiteral("--"));
            for (++i; i < argc; ++i) c.rest.append(Name(argv[i]));
            break;
        }
        // Help and version return at once, so arguments after them are neither read nor refused.
        if (Is(a, "--help") || Is(a, "-h"))
        {
            c.face = Face::Help;
            return c;
        }
        if (Is(a, "--version"))
        {
            c.face = Face::Version;
            return c;
        }
        // These faces take no value here: their FILE or FOLDER arrives later as a plain name in
        // rest. A later face option overwrites an earlier one.
        if (Is(a, "--list")) c.face = Face::List;
        else if (Is(a, "--info")) c.face = Face::Info;
        else if (Is(a, "--status")) c.face = Face::Status;
        else if (Is(a, "--screenshot"))
        {
            // Only OUT.png is taken here; the optional FILE or FOLDER follows as a name.
            if (!needs(i, 1)) return refuse(QStringLiteral("usage: vevivedudi --screenshot OUT.png [FILE|FOLDER]"));
            c.face = Face::Screenshot;
            c.out = Name(argv[++i]);
        }
        else if (Is(a, "--save-as"))
        {
            // Its own arguments (--size, --quality, "--") are read by Save As.
            c.face = Face::SaveAs;
            // Every remaining argument goes to rest unparsed, so no option after --save-as is
            // checked here.
            for (++i; i < argc; ++i) c.rest.append(Name(argv[i]));
        }
        else if (Is(a, "--select"))
        {
            if (!needs(i, 1)) return refuse(QStringLiteral("usage: vevivedudi --select FILE"));
            // The face is left unchanged, so --select combines with --screenshot or stays on the
            // window face.
            c.select = Name(argv[++i]);
        }
        else if (Is(a, "--copy-to") || Is(a, "--move-to"))
        {
            if (!needs(i, 1)) return refuse(QStringLiteral("usage: vevivedudi --copy-to FOLDER FILE | --move-to FOLDER FILE | --delete FILE"));
            c.face = Face::FileCommand;
            // The third character tells "--copy-to" from "--move-to". The folder goes to out, and
            // FILE comes later as a name.
            c.fileCommand = a[2] == 'c' ? FileCommand::CopyTo : FileCommand::MoveTo;
            c.out = Name(argv[++i]);
        }
        else if (Is(a, "--delete"))
        {
            c.face = Face::FileCommand;
            c.fileCommand = FileCommand::Delete;
        }
        else if (Is(a, "--wallpaper"))
        {
            // Needs FILE and the style. FILE is kept as a name, while the style is a keyword read
            // as local 8-bit text.
            if (!needs(i, 2)) return refuse(QStringLiteral("usage: vevivedudi --wallpaper FILE center|tile|stretch"));
            c.face = Face::Wallpaper;
            c.rest.append(Name(argv[++i]));
            c.styleName = QString::fromLocal8Bit(argv[++i]);
        }
        else if (IsQtOption(a, &qtValue))
        {
            // A Qt option that takes a value skips that value so it is not taken as a name.
            // Neither one is added to rest.
            if (qtValue && !needs(i, 1)) return refuse(QStringLiteral("The option '%1' needs a value.").arg(QLatin1String(a)));
            if (qtValue) ++i;
        }
        else if (a[0] == '-' && a[1] != '\0')
            return refuse(QStringLiteral("Unknown option '%1'.").arg(NativeName::Shown(Name(a))));
        else
            c.rest.append(Name(a)); // a name keeps its own bytes; "-" alone is a name too
    }
    return c;
}
