/*
 * Sets the desktop wallpaper for the session described by a given environment. Apply starts one
 * deadline that every later step shares, then tries the tools listed for the detected desktop in
 * order. Each tool needs its program on that environment's PATH or, for D-Bus tools, an announced
 * session bus. WriteShownFile makes a fresh copy and RunTool hands it over by process or D-Bus.
 * The first success removes older copies; each failure deletes its copy and adds a reason to the
 * result's message.
 */
#include "platform/CWallpaperSetter.h"

#include "platform/NativeName.h"
#include "platform/RegHive.h"
#include "platform/SessionBus.h"
#include "platform/TempOutput.h"
#include "platform/WallpaperCompose.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QBuffer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <unistd.h>

namespace
{
// Key whose WallpaperStyle and TileWallpaper values give the style.
const char kDesktopKey[] = "Control Panel\\Desktop";
// Kept in the shown copy's folder; it holds the process id of the detached tool started last.
const char kSwaybgPidFile[] = "swaybg.pid";

// Whole seconds, rounded down: 4000 gives "4 seconds".
QString Seconds(int ms) { return QStringLiteral("%1 seconds").arg(ms / 1000); }

QString FirstLine(const QByteArray& bytes)
{
    // Only the first line of a tool's error output, at most 200 characters, goes into a reason.
    const QString text = QString::fromLocal8Bit(bytes).trimmed();
    return text.section(u'\n', 0, 0).trimmed().left(200);
}

QString StringValue(const QString& name)
{
    const auto value = CRegHive::GetValue(QString::fromLatin1(kDesktopKey), name);
    // An absent value reads as empty and is passed to StyleFromValues as such.
    return value ? QString::fromUtf8(value->data) : QString();
}

// The first argument of a running process, or empty when it is gone.
QString CommandOf(qint64 pid)
{
    // Arguments in cmdline are NUL-separated, so "/usr/bin/swaybg\0-i\0…" gives "swaybg". A
    // process that has exited, or whose entry cannot be read, gives empty.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly)) return QString();
    return QFileInfo(QFile::decodeName(cmdline.readAll().split('\0').value(0))).fileName();
}

// Answers of the portal's request object.
class CPortalResponse : public QObject
{
    Q_OBJECT
public:
    // Set only by OnResponse, so it tells an answer apart from a timeout.
    bool m_bAnswered = false;
    // Starts at 2, a failure code, so a missing answer never reads as success (0) or refusal (1).
    uint m_nResponse = 2;
Q_SIGNALS:
    void Answered();
public Q_SLOTS:
    // Receives the request object's Response signal; Answered lets the waiting loop in CallPortal
    // quit early.
    void OnResponse(uint response, const QVariantMap&)
    {
        m_bAnswered = true;
        m_nResponse = response;
        Q_EMIT Answered();
    }
};
} // namespace

CWallpaperSetter::CWallpaperSetter(const QProcessEnvironment& env) : m_env(env) {}

QString CWallpaperSetter::DesktopKeyPath() { return QString::fromLatin1(kDesktopKey); }

bool CWallpaperSetter::ProvideDesktopKey()
{
    const QString key = DesktopKeyPath();
    // Creates the key only when it is missing; false when it neither exists nor can be made.
    return CRegHive::KeyExists(key) || CRegHive::CreateKey(key);
}

WallpaperResult CWallpaperSetter::SetDeskWallpaper(const QString& file)
{
    // Both values are read on each call, so a change to the key takes effect at the next call.
    return Apply(file, Wallpaper::StyleFromValues(StringValue(QStringLiteral("WallpaperStyle")),
                                                  StringValue(QStringLiteral("TileWallpaper"))));
}

// Time left on the deadline Apply starts, clamped so it is never negative; 0 once spent.
int CWallpaperSetter::RemainingMs() const { return int(std::max<qint64>(0, m_deadline.remainingTime())); }

WallpaperResult CWallpaperSetter::Apply(const QString& file, WallpaperStyle style)
{
    WallpaperResult result;
    // One limit for the whole attempt: every tool, process and D-Bus wait below draws on what
    // remains.
    m_deadline = QDeadlineTimer(kTimeLimitMs);
    if (NativeName::CarriesBytes(file))
    {
        // The tools take names as text: they would be handed another file.
        result.message = QStringLiteral("the name '%1' is not valid UTF-8 and cannot be handed to the desktop").arg(NativeName::Shown(file));
        return result;
    }
    const DesktopKind desktop = Wallpaper::DetectDesktop(m_env);
    QStringList reasons;
    for (WallpaperTool tool : Wallpaper::ToolsFor(desktop))
    {
        // Once time is spent, the remaining tools are not tried.
        if (RemainingMs() == 0) break;
        QString program;
        // Tools with program names run as processes; tools without them are reached over D-Bus and
        // need a session bus instead.
        if (!Wallpaper::ProgramNames(tool).isEmpty())
        {
            program = FindProgram(tool);
            if (program.isEmpty())
            {
                reasons << QStringLiteral("%1 is not installed").arg(Wallpaper::ProgramNames(tool).join(QLatin1String(" or ")));
                continue;
            }
        }
        else if (!HasSessionBus())
        {
            reasons << QStringLiteral("%1 cannot be reached without a D-Bus session").arg(Wallpaper::ToolName(tool));
            continue;
        }
        QString why;
        const QString shown = WriteShownFile(file, tool, style, &why);
        if (!shown.isEmpty() && RunTool(tool, program, shown, style, &why))
        {
            // Runs only after the new copy is accepted, and keeps that copy while the earlier ones
            // go.
            RemoveStaleFiles(file, shown);
            result.ok = true;
            result.tool = Wallpaper::ToolName(tool);
            result.shownPath = shown;
            return result;
        }
        // A copy that no tool accepted is deleted at once.
        if (!shown.isEmpty()) ::unlink(NativeName::FromText(shown).constData());
        reasons << why;
    }
    // The time-limit reason is added only when no tool left a reason of its own.
    if (RemainingMs() == 0 && reasons.isEmpty()) reasons << QStringLiteral("no tool finished within %1").arg(Seconds(kTimeLimitMs));
    // Reasons are joined with "; " and followed by the desktop's name in parentheses.
    result.message = QStringLiteral("%1 (%2)").arg(reasons.join(QLatin1String("; ")), Wallpaper::DesktopName(desktop));
    return result;
}

QString CWallpaperSetter::FindProgram(WallpaperTool tool) const
{
    // Searches the PATH of the given environment, not this process's own; the first of the tool's
    // program names that is found wins.
    const QStringList path = m_env.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts);
    for (const QString& name : Wallpaper::ProgramNames(tool))
    {
        const QString found = QStandardPaths::findExecutable(name, path);
        if (!found.isEmpty()) return found;
    }
    return QString();
}

QString CWallpaperSetter::SessionBusAddress() const
{
    // Only a bus the session announces: no bus is ever launched on our behalf.
    return SessionBus::Announced(m_env);
}

bool CWallpaperSetter::HasSessionBus() const { return !SessionBusAddress().isEmpty(); }

QDBusConnection CWallpaperSetter::SessionBus(QString* why) const
{
    // The session of the environment given, which need not be the process's own.
    const QString address = SessionBusAddress();
    // Naming the connection by address gives each session bus its own connection, which Qt returns
    // again for later calls with the same name.
    const QString name = QStringLiteral("vevivedudi-wallpaper ") + address;
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (!bus.isConnected())
    {
        *why = QStringLiteral("the D-Bus session cannot be reached: %1").arg(bus.lastError().message());
        QDBusConnection::disconnectFromBus(name); // the next attempt connects afresh
    }
    return bus;
}

QString CWallpaperSetter::WriteShownFile(const QString& file, WallpaperTool tool, WallpaperStyle style, QString* why) const
{
    const QFileInfo info(file);
    const bool png = Wallpaper::NeedsPng(tool);
    QString shown;
    // Picks a name not yet taken. For /pics/wall.jpg at a clock reading of 12345 ms it tries
    // /pics/wall-12345.png (or .bmp), then wall-12345-1, wall-12345-2 and so on.
    for (int n = 0; shown.isEmpty() || NativeName::Exists(shown, false); ++n)
        shown = QStringLiteral("%1/%2-%3%4.%5")
                    .arg(info.absolutePath(), info.completeBaseName(), QString::number(QDateTime::currentMSecsSinceEpoch()),
                         n ? QStringLiteral("-%1").arg(n) : QString(), png ? QStringLiteral("png") : QStringLiteral("bmp"));
    // Tools that need no PNG get the file's bytes unchanged under the .bmp name: a hard link when
    // it can be made, else a full copy.
    if (!png)
    {
        // A second name for the same bytes; the bitmap itself is replaced, never rewritten in place.
        if (::link(NativeName::FromText(file).constData(), NativeName::FromText(shown).constData()) == 0) return shown;
        const FileOpResult copied = FileOps::Copy(NativeName::FromText(file), NativeName::FromText(shown), false);
        if (copied) return shown;
        *why = QStringLiteral("the copy for the desktop could not be written to '%1': %2").arg(NativeName::Shown(shown), copied.message);
        return QString();
    }
    QImageReader reader(file);
    // Tools needing PNG get the image decoded and re-encoded, whatever format the file had.
    QImage image = reader.read();
    if (image.isNull())
    {
        *why = QStringLiteral("'%1' cannot be read: %2").arg(file, reader.errorString());
        return QString();
    }
    // The portal takes no style: the image is composed at the screen's size in the style.
    if (tool == WallpaperTool::Portal)
        image = Wallpaper::Compose(image, m_screenSize.isEmpty() ? image.size() : m_screenSize, style);
    QByteArray bytes;
    {
        // Encoded into memory first, so a failed encode leaves no partial file under the new name.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setQuality(50); // moderate compression: quick to write, quick to read
        if (!writer.write(image))
        {
            *why = QStringLiteral("the copy for the desktop could not be made: %1").arg(writer.errorString());
            return QString();
        }
    }
    const FileOpResult written = FileOps::WriteWholeFile(NativeName::FromText(shown), bytes);
    if (!written)
    {
        *why = QStringLiteral("the copy for the desktop could not be written to '%1': %2").arg(NativeName::Shown(shown), written.message);
        return QString();
    }
    return shown;
}

void CWallpaperSetter::RemoveStaleFiles(const QString& file, const QString& keep)
{
    const QFileInfo info(file);
    QDir dir(info.absolutePath());
    // Removes every file in the folder matching the copy names WriteShownFile uses, base-*.bmp and
    // base-*.png, except keep.
    const QString prefix = info.completeBaseName() + u'-';
    for (const QString& name : dir.entryList({prefix + QStringLiteral("*.bmp"), prefix + QStringLiteral("*.png")}, QDir::Files))
        if (dir.absoluteFilePath(name) != QFileInfo(keep).absoluteFilePath()) dir.remove(name);
}

bool CWallpaperSetter::RunCall(const ToolCall& call, QString* why, QString* output)
{
    const QString name = QFileInfo(call.program).fileName();
    // A call reached after the deadline is not started, so a chain of calls stops at the first one
    // out of time.
    if (RemainingMs() == 0)
    {
        *why = QStringLiteral("%1 was not run: the time limit of %2 was reached").arg(name, Seconds(kTimeLimitMs));
        return false;
    }
    QProcess process;
    process.setProgram(call.program);
    process.setArguments(call.arguments);
    process.setProcessEnvironment(m_env);
    // With standard input on the null device, a tool that reads it sees end of file instead of
    // waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    // Each wait is bounded by the time left, and is at least 1 ms.
    if (!process.waitForStarted(std::max(1, RemainingMs())))
    {
        *why = QStringLiteral("%1 could not be started: %2").arg(name, process.errorString());
        return false;
    }
    if (!process.waitForFinished(std::max(1, RemainingMs())))
    {
        // A tool past the limit is killed and given a second to exit.
        process.kill();
        process.waitForFinished(1000);
        *why = QStringLiteral("%1 did not finish within %2").arg(name, Seconds(kTimeLimitMs));
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit)
    {
        *why = QStringLiteral("%1 stopped unexpectedly").arg(name);
        return false;
    }
    // Standard output is handed back only to callers that ask for it, as the Xfconf listing does.
    if (output) *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    if (process.exitCode() != 0)
    {
        const QString error = FirstLine(process.readAllStandardError());
        *why = error.isEmpty() ? QStringLiteral("%1 failed (exit code %2)").arg(name).arg(process.exitCode())
                               : QStringLiteral("%1 failed (exit code %2): %3").arg(name).arg(process.exitCode()).arg(error);
        return false;
    }
    return true;
}

bool CWallpaperSetter::StartDetached(const ToolCall& call, const QString& folder, QString* why)
{
    const QString name = QFileInfo(call.program).fileName();
    const QString pidFile = folder + u'/' + QLatin1String(kSwaybgPidFile);
    QProcess process;
    process.setProgram(call.program);
    process.setArguments(call.arguments);
    process.setProcessEnvironment(m_env);
    process.setStandardInputFile(QProcess::nullDevice());
    // All three standard streams go to the null device, since nothing reads them after a detached
    // start.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid))
    {
        *why = QStringLiteral("%1 could not be started: %2").arg(name, process.errorString());
        return false;
    }
    // The one started last time now lies under the new one: end it, if it is still ours.
    QFile old(pidFile);
    if (old.open(QIODevice::ReadOnly))
    {
        const qint64 oldPid = old.readAll().trimmed().toLongLong();
        old.close();
        // Ended only when the recorded id still runs a program of the same file name, so an id
        // reused by an unrelated process is left alone.
        if (oldPid > 0 && oldPid != pid && CommandOf(oldPid) == name) ::kill(pid_t(oldPid), SIGTERM);
    }
    // Overwrites the record with the new id, so the next call ends this process.
    FileOps::WriteWholeFile(NativeName::FromText(pidFile), QByteArray::number(pid) + '\n');
    return true;
}

bool CWallpaperSetter::RunTool(WallpaperTool tool, const QString& program, const QString& shown, WallpaperStyle style, QString* why)
{
    switch (tool)
    {
    // Plasma and the portal are D-Bus calls and use no program.
    case WallpaperTool::PlasmaDBus: return CallPlasma(shown, style, why);
    case WallpaperTool::Portal: return CallPortal(shown, why);
    case WallpaperTool::Xfconf:
    {
        QString listing;
        // Xfconf first lists its properties, and the calls that set the wallpaper are built from
        // that listing, so a failed listing stops here.
        if (!RunCall(Wallpaper::XfconfListCall(program), why, &listing)) return false;
        for (const ToolCall& call : Wallpaper::XfconfCalls(program, listing, shown, style))
            if (!RunCall(call, why)) return false;
        return true;
    }
    default: break;
    }
    for (const ToolCall& call : Wallpaper::Calls(tool, program, shown, style))
    {
        // Detached tools keep running after the call, and their exit is not awaited.
        if (Wallpaper::IsDetached(tool))
        {
            if (!StartDetached(call, QFileInfo(shown).absolutePath(), why)) return false;
            continue;
        }
        QString callWhy;
        // A failed optional call is passed over while time remains; once the deadline is spent, it
        // fails the tool like any other call.
        if (!RunCall(call, &callWhy) && !(call.optional && RemainingMs() > 0))
        {
            *why = callWhy;
            return false;
        }
    }
    return true;
}

bool CWallpaperSetter::CallPlasma(const QString& shown, WallpaperStyle style, QString* why)
{
    QDBusConnection bus = SessionBus(why);
    if (!bus.isConnected()) return false;
    const QString service = QStringLiteral("org.kde.plasmashell");
    // The bus's own calls, such as the service check, are limited to the time left.
    bus.interface()->setTimeout(std::max(1, RemainingMs()));
    // Checked first, so an absent shell gives a plain reason rather than a D-Bus error.
    if (!bus.interface()->isServiceRegistered(service))
    {
        *why = QStringLiteral("plasmashell is not running");
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/PlasmaShell"), QStringLiteral("org.kde.PlasmaShell"),
                                                       QStringLiteral("evaluateScript"));
    // The script built for the copy and style is run inside the shell.
    call << Wallpaper::PlasmaScript(shown, style);
    const QDBusMessage reply = bus.call(call, QDBus::Block, std::max(1, RemainingMs()));
    if (reply.type() == QDBusMessage::ErrorMessage)
    {
        *why = QStringLiteral("plasmashell refused the script: %1").arg(reply.errorMessage());
        return false;
    }
    return true;
}

bool CWallpaperSetter::CallPortal(const QString& shown, QString* why)
{
    QDBusConnection bus = SessionBus(why);
    if (!bus.isConnected()) return false;
    // The request's path is known before the call, so its answer cannot be missed.
    const QString token = QStringLiteral("vevivedudi%1").arg(QRandomGenerator::global()->generate());
    // The request path uses the connection's unique name without its colon and with dots turned
    // into underscores: ":1.42" becomes "1_42".
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
    const QString response = QStringLiteral("Response");
    CPortalResponse answer;
    // Subscribed before the call, since the answer may arrive before the call returns.
    bus.connect(QString(), handle, requestInterface, response, &answer, SLOT(OnResponse(uint,QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.portal.Wallpaper"),
                                                       QStringLiteral("SetWallpaperURI"));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("show-preview"), false);
    options.insert(QStringLiteral("set-on"), QStringLiteral("background"));
    // An empty parent window, then the copy as an encoded file URI, then the options.
    call << QString() << QUrl::fromLocalFile(shown).toString(QUrl::FullyEncoded) << options;
    const QDBusMessage reply = bus.call(call, QDBus::Block, std::max(1, RemainingMs()));
    if (reply.type() == QDBusMessage::ErrorMessage)
    {
        bus.disconnect(QString(), handle, requestInterface, response, &answer, SLOT(OnResponse(uint,QVariantMap)));
        *why = QStringLiteral("the desktop portal did not take the wallpaper: %1").arg(reply.errorMessage());
        return false;
    }
    // Older portals ignore the token and name the request themselves.
    const QString given = reply.arguments().value(0).value<QDBusObjectPath>().path();
    // When the reply names another path, the subscription moves there.
    if (!given.isEmpty() && given != handle)
    {
        bus.disconnect(QString(), handle, requestInterface, response, &answer, SLOT(OnResponse(uint,QVariantMap)));
        handle = given;
        bus.connect(QString(), handle, requestInterface, response, &answer, SLOT(OnResponse(uint,QVariantMap)));
    }
    // An answer that arrived during the call is not waited for again.
    if (!answer.m_bAnswered && RemainingMs() > 0)
    {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&answer, &CPortalResponse::Answered, &loop, &QEventLoop::quit);
        limit.start(RemainingMs());
        // A local event loop delivers the signal. It quits on the answer or when the time left
        // runs out, and ignores user input meanwhile.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Unsubscribed before answer, a local object, goes out of scope.
    bus.disconnect(QString(), handle, requestInterface, response, &answer, SLOT(OnResponse(uint,QVariantMap)));
    if (!answer.m_bAnswered)
    {
        *why = QStringLiteral("the desktop portal did not answer within %1").arg(Seconds(kTimeLimitMs));
        return false;
    }
    // 0 means success, 1 that the request was refused, and any other value a failure.
    if (answer.m_nResponse != 0)
    {
        *why = answer.m_nResponse == 1 ? QStringLiteral("the wallpaper was refused at the desktop portal")
                                       : QStringLiteral("the desktop portal could not set the wallpaper");
        return false;
    }
    return true;
}

#include "CWallpaperSetter.moc"
