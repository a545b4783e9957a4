// Per-user hive standing in for the registry: keys holding typed values (DWORD, string,
// binary) in small text files under the XDG config folder. Every write rewrites its file
// atomically under a lock shared between processes, on what the file holds at that moment, so a
// flush has nothing left to do, a crash never leaves half a file and two processes keep each
// other's values. A file is parsed once for each change of it (its stamp: inode, size, times)
// and its sections and values are indexed. Values are kept byte for byte and lines the hive does
// not understand are written back as they were. Only a regular file of bounded size is read;
// a file that cannot be read completely (a pipe, a device, too large, unreadable) gives the
// defaults, is reported once and is never written over.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

using DWORD = quint32;

struct RegKeyHandle
{
    QString path; // key path, backslash separated, e.g. "Software\Quorvant\VevivedUdi\Settings"
};
using HKEY = RegKeyHandle*;

// The root all keys live under; a null root means the same.
inline RegKeyHandle g_hkeyCurrentUserRoot{};
inline HKEY const HKEY_CURRENT_USER = &g_hkeyCurrentUserRoot;

struct RegValue
{
    enum Type { DWord = 4, String = 1, Binary = 3 };
    Type type = Binary;
    QByteArray data; // DWORD: 4 bytes little endian; string: its bytes (UTF-8 text) without NUL
};

class CRegHive
{
public:
    // Folder holding the hive files: $VEVIVEDUDI_CONFIG_HOME, else $XDG_CONFIG_HOME, else ~/.config.
    static QString ConfigRoot();
    // File holding a key: Quorvant/VevivedUdi.conf for the program's own keys, another for the rest.
    static QString FileForKey(const QString& keyPath);

    static bool KeyExists(const QString& keyPath);
    static bool CreateKey(const QString& keyPath);
    static bool SetValue(const QString& keyPath, const QString& name, const RegValue& value);
    static std::optional<RegValue> GetValue(const QString& keyPath, const QString& name);
    static bool DeleteValue(const QString& keyPath, const QString& name);
    static bool Flush(const QString& keyPath);
    // Reads the key's values and stores what `change` makes of them in one step under the lock,
    // so what other processes stored meanwhile is merged, not overwritten. The key is created.
    static bool Modify(const QString& keyPath, const std::function<void(QMap<QString, RegValue>&)>& change);

    // Largest settings file that is read.
    static constexpr qint64 kMaxFileBytes = 64 << 20;
    // Why settings files could not be used, each said once on stderr when it was found.
    static QStringList Problems();

    static QString Normalize(const QString& keyPath);
    // Volatile: changes stay in this process and the files are left as they are (faces that only
    // look, such as the headless ones, must not change the user's settings). Keys kept in the
    // same file as `writableKey` are still written.
    static void SetVolatile(bool on, const QString& writableKey = QString());
    static bool IsVolatile();
};
