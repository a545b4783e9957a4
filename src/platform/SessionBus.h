#pragma once

#include <QString>

class QProcessEnvironment;

namespace SessionBus
{
// The session bus an environment announces: DBUS_SESSION_BUS_ADDRESS, else the user's bus socket
// in XDG_RUNTIME_DIR; empty where it announces none.
QString Announced(const QProcessEnvironment& environment);

// Where the session announces no bus and no dbus-launch is installed, settles this process's
// session bus as absent, without the D-Bus library's try to launch one: that try forks the whole
// program and can only fail, and Qt makes it while the first window is shown (its accessibility
// bridge asks for the bus). Qt keeps the answer for the rest of the run. Call on the window's
// thread before other threads start: it sets an environment variable for a moment.
void SettleAbsentBus();
} // namespace SessionBus
