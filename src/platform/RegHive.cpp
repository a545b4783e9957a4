#include "platform/RegHive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QVector>

#include <cerrno>
#include <sys/stat.h>

namespace
{
struct Section
{
    QString name;
    QVector<QPair<QString, RegValue>> values;

    int Find(const QString& value) const
    {
        for (int i = 0; i < values.size(); ++i)
            if (values[i].first.compare(value, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
};

struct HiveFile
{
    QVector<Section> sections;

    int Find(const QString& key) const
    {
        for (int i = 0; i < sections.size(); ++i)
            if (sections[i].name.compare(key, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
};

QString Escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const QChar c = text[i];
        if (c == u'\\') out += QLatin1String("\\\\");
        else if (i == 0 && (c == u' ' || c == u'\t')) out += QString::asprintf("\\x%02x", c.unicode()); // kept from indentation
        else if (c == u'\n') out += QLatin1String("\\n");
        else if (c == u'\r') out += QLatin1String("\\r");
        else if (c == u']' || c == u'[' || c == u'=') out += QString::asprintf("\\x%02x", c.unicode());
        else out += c;
    }
    return out;
}

QString Unescape(const QString& text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i)
    {
        QChar c = text[i];
        if (c != u'\\' || i + 1 >= text.size())
        {
            out += c;
            continue;
        }
        QChar n = text[++i];
        if (n == u'n') out += u'\n';
        else if (n == u'r') out += u'\r';
        else if (n == u'x' && i + 2 < text.size())
        {
            bool ok = false;
            int code = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) out += QChar(code);
            i += 2;
        }
        else if (n == u'\\') out += n;
        else
        {
            // Not an escape of ours (a hand-edited file): kept as written.
            out += c;
            out += n;
        }
    }
    return out;
}

// Reads what can be read; lines that make no sense are skipped, so a damaged file still
// yields every value that survived. `complete` tells whether the whole file was read (or there
// is none): only then may it be written over.
HiveFile Load(const QString& fileName, bool* complete = nullptr)
{
    HiveFile hive;
    if (complete) *complete = false;
    struct stat st;
    if (::lstat(QFile::encodeName(fileName).constData(), &st) != 0)
    {
        if (complete) *complete = errno == ENOENT;
        return hive;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return hive;
    const QByteArray raw = file.readAll();
    if (file.error() != QFileDevice::NoError || !file.atEnd()) return hive;
    if (complete) *complete = true;
    Section* current = nullptr;
    for (QByteArray rawLine : raw.split('\n'))
    {
        // Values are kept byte for byte: only the line's end and its indentation are dropped.
        if (rawLine.endsWith('\r')) rawLine.chop(1);
        qsizetype lead = 0;
        while (lead < rawLine.size() && (rawLine[lead] == ' ' || rawLine[lead] == '\t')) ++lead;
        const QString line = QString::fromUtf8(rawLine.mid(lead));
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.trimmed().endsWith(u']'))
        {
            const QString header = line.trimmed();
            const QString name = Unescape(header.mid(1, header.size() - 2));
            int idx = hive.Find(name);
            if (idx < 0)
            {
                hive.sections.append(Section{name, {}});
                idx = hive.sections.size() - 1;
            }
            current = &hive.sections[idx];
            continue;
        }
        const int eq = line.indexOf(u'=');
        if (!current || eq <= 0)
            continue;
        const QString name = Unescape(line.left(eq));
        const QString rest = line.mid(eq + 1);
        RegValue value;
        if (rest.startsWith(QLatin1String("dword:")))
        {
            bool ok = false;
            const DWORD v = rest.mid(6).toUInt(&ok, 16);
            if (!ok) continue;
            value.type = RegValue::DWord;
            value.data = QByteArray(4, 0);
            for (int b = 0; b < 4; ++b) value.data[b] = char((v >> (8 * b)) & 0xFF);
        }
        else if (rest.startsWith(QLatin1String("sz:")))
        {
            value.type = RegValue::String;
            value.data = Unescape(rest.mid(3)).toUtf8();
        }
        else if (rest.startsWith(QLatin1String("hex:")))
        {
            value.type = RegValue::Binary;
            value.data = QByteArray::fromHex(rest.mid(4).toLatin1());
        }
        else
            continue;
        const int at = current->Find(name);
        if (at >= 0) current->values[at].second = value;
        else current->values.append({name, value});
    }
    return hive;
}

bool Save(const QString& fileName, const HiveFile& hive)
{
    QString text = QStringLiteral("; VevivedUdi settings\n");
    for (const Section& s : hive.sections)
    {
        text += u'[' + Escape(s.name) + QLatin1String("]\n");
        for (const auto& [name, value] : s.values)
        {
            text += Escape(name) + u'=';
            if (value.type == RegValue::DWord)
            {
                DWORD v = 0;
                for (int b = 0; b < 4 && b < value.data.size(); ++b) v |= DWORD(uchar(value.data[b])) << (8 * b);
                text += QString::asprintf("dword:%08x", v);
            }
            else if (value.type == RegValue::String)
                text += QLatin1String("sz:") + Escape(QString::fromUtf8(value.data));
            else
                text += QLatin1String("hex:") + QString::fromLatin1(value.data.toHex());
            text += u'\n';
        }
    }
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (out.write(bytes) != bytes.size())
    {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}
} // namespace

QString CRegHive::ConfigRoot()
{
    const QByteArray own = qgetenv("VEVIVEDUDI_CONFIG_HOME");
    if (!own.isEmpty())
        return QFile::decodeName(own);
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return QFile::decodeName(xdg);
    return QDir::homePath() + QLatin1String("/.config");
}

QString CRegHive::Normalize(const QString& keyPath)
{
    QString p = keyPath;
    p.replace(u'/', u'\\');
    while (p.contains(QLatin1String("\\\\"))) p.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    while (p.startsWith(u'\\')) p.remove(0, 1);
    while (p.endsWith(u'\\')) p.chop(1);
    return p;
}

QString CRegHive::FileForKey(const QString& keyPath)
{
    static const QString own = QStringLiteral("Software\\Quorvant\\VevivedUdi");
    const QString p = Normalize(keyPath);
    const bool mine = p.compare(own, Qt::CaseInsensitive) == 0 ||
                      p.startsWith(own + u'\\', Qt::CaseInsensitive);
    return ConfigRoot() + (mine ? QLatin1String("/Quorvant/VevivedUdi.conf")
                                : QLatin1String("/Quorvant/VevivedUdi-other.conf"));
}

namespace
{
bool g_bVolatile = false;
QMutex g_memoryMutex;
QHash<QString, HiveFile> g_memory; // volatile: the files as this process changed them

HiveFile Read(const QString& file)
{
    if (g_bVolatile)
    {
        QMutexLocker lock(&g_memoryMutex);
        if (const auto it = g_memory.constFind(file); it != g_memory.constEnd()) return *it;
    }
    return Load(file);
}

enum class Change { Fail, None, Write };

// One read-modify-write of a hive file: under a lock shared with every other process, on what
// is in the file now, and only over a file that was read completely or does not exist.
template <class F> bool Update(const QString& file, F change)
{
    if (g_bVolatile)
    {
        QMutexLocker lock(&g_memoryMutex);
        auto it = g_memory.find(file);
        if (it == g_memory.end()) it = g_memory.insert(file, Load(file));
        return change(*it) != Change::Fail;
    }
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
    QLockFile lock(file + QLatin1String(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000)) return false;
    bool complete = false;
    HiveFile hive = Load(file, &complete);
    if (!complete) return false;
    switch (change(hive))
    {
    case Change::Fail: return false;
    case Change::None: return true;
    case Change::Write: break;
    }
    return Save(file, hive);
}
} // namespace

void CRegHive::SetVolatile(bool on)
{
    QMutexLocker lock(&g_memoryMutex);
    g_bVolatile = on;
    g_memory.clear();
}

bool CRegHive::IsVolatile() { return g_bVolatile; }

bool CRegHive::KeyExists(const QString& keyPath)
{
    const QString p = Normalize(keyPath);
    if (p.isEmpty()) return true;
    const HiveFile hive = Read(FileForKey(p));
    // A key exists when it or one of its sub-keys is stored.
    for (const Section& s : hive.sections)
        if (s.name.compare(p, Qt::CaseInsensitive) == 0 || s.name.startsWith(p + u'\\', Qt::CaseInsensitive))
            return true;
    return false;
}

bool CRegHive::CreateKey(const QString& keyPath)
{
    const QString p = Normalize(keyPath);
    if (p.isEmpty()) return true;
    return Update(FileForKey(p), [&](HiveFile& hive) {
        if (hive.Find(p) >= 0) return Change::None;
        hive.sections.append(Section{p, {}});
        return Change::Write;
    });
}

bool CRegHive::SetValue(const QString& keyPath, const QString& name, const RegValue& value)
{
    const QString p = Normalize(keyPath);
    return Update(FileForKey(p), [&](HiveFile& hive) {
        int idx = hive.Find(p);
        if (idx < 0)
        {
            hive.sections.append(Section{p, {}});
            idx = hive.sections.size() - 1;
        }
        Section& s = hive.sections[idx];
        const int at = s.Find(name);
        if (at >= 0) s.values[at].second = value;
        else s.values.append({name, value});
        return Change::Write;
    });
}

std::optional<RegValue> CRegHive::GetValue(const QString& keyPath, const QString& name)
{
    const QString p = Normalize(keyPath);
    const HiveFile hive = Read(FileForKey(p));
    const int idx = hive.Find(p);
    if (idx < 0) return std::nullopt;
    const int at = hive.sections[idx].Find(name);
    if (at < 0) return std::nullopt;
    return hive.sections[idx].values[at].second;
}

bool CRegHive::DeleteValue(const QString& keyPath, const QString& name)
{
    const QString p = Normalize(keyPath);
    return Update(FileForKey(p), [&](HiveFile& hive) {
        const int idx = hive.Find(p);
        if (idx < 0) return Change::Fail;
        const int at = hive.sections[idx].Find(name);
        if (at < 0) return Change::Fail;
        hive.sections[idx].values.remove(at);
        return Change::Write;
    });
}

bool CRegHive::Flush(const QString& keyPath)
{
    // Every write has already been committed to disk.
    return KeyExists(keyPath);
}
