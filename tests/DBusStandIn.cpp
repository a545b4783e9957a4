// A stand-in for plasmashell and the desktop portal on a private session bus: records each
// call in the file named by its first argument (fields ended by 0x1F, calls by 0x1E) and
// answers as the real services do. The second argument is the portal's response code, or
// "silent" for a portal that never answers.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace
{
QString g_strLog;
QString g_strResponse;

void Record(const QStringList& fields)
{
    QFile log(g_strLog);
    if (!log.open(QIODevice::Append)) return;
    for (const QString& f : fields) log.write(f.toUtf8() + '\x1f');
    log.write("\x1e");
}
} // namespace

class CPlasmaStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell")
public Q_SLOTS:
    void evaluateScript(const QString& script) { Record({QStringLiteral("evaluateScript"), script}); }
};

class CPortalStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Wallpaper")
public Q_SLOTS:
    QDBusObjectPath SetWallpaperURI(const QString& parent, const QString& uri, const QVariantMap& options, const QDBusMessage& message)
    {
        Record({QStringLiteral("SetWallpaperURI"), parent, uri, options.value(QStringLiteral("show-preview")).toString(),
                options.value(QStringLiteral("set-on")).toString()});
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                   .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        if (g_strResponse != QLatin1String("silent"))
            QTimer::singleShot(0, this, [handle] {
                QDBusMessage response = QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"),
                                                                   QStringLiteral("Response"));
                response << uint(g_strResponse.toUInt()) << QVariantMap();
                QDBusConnection::sessionBus().send(response);
            });
        return QDBusObjectPath(handle);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    g_strLog = QString::fromLocal8Bit(argv[1]);
    g_strResponse = QString::fromLocal8Bit(argv[2]);
    QDBusConnection bus = QDBusConnection::sessionBus();
    CPlasmaStandIn plasma;
    CPortalStandIn portal;
    if (!bus.registerObject(QStringLiteral("/PlasmaShell"), &plasma, QDBusConnection::ExportAllSlots) ||
        !bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.kde.plasmashell")) || !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "DBusStandIn.moc"
