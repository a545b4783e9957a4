/*
 * Announced checks the two places where a session bus can be announced, in order. SettleAbsentBus
 * uses it to decide whether to pin Qt's session connection to an address that fails at once.
 */
#include "platform/SessionBus.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace SessionBus
{
QString Announced(const QProcessEnvironment& environment)
{
    const QString address = environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // A set address wins even if nothing listens there; only the socket fallback is checked for
    // existence.
    if (!address.isEmpty()) return address;
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QFileInfo(runtime + QLatin1String("/bus")).exists())
        return QStringLiteral("unix:path=") + runtime + QLatin1String("/bus");
    return QString();
}

void SettleAbsentBus()
{
    if (!Announced(QProcessEnvironment::systemEnvironment()).isEmpty()) return;
    if (!QStandardPaths::findExecutable(QStringLiteral("dbus-launch")).isEmpty()) return;
    // "disabled:" is an address every connection to fails at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    (void)QDBusConnection::sessionBus();
    // Qt keeps the failed connection it has just made, so restoring the environment does not bring
    // back the launch attempt.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}
} // namespace SessionBus
