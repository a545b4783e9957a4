/*
 * Reads and writes profile values under kProfileKey\section in HKEY_CURRENT_USER, opening and
 * closing a CCEReg key on each call. The recent file list keeps up to m_nSize names in entries
 * File1 to FileN. Each change goes through Store, which, inside CRegHive::Modify, reads the stored
 * list, applies the change, cuts the list to size, writes every slot and then adopts the result as
 * m_files. When the store cannot be written, the change is applied to the in-memory list alone, so
 * the menu still follows it.
 */
#include "app/Profile.h"

#include "app/CCEReg.h"
#include "app/SettingsTable.h"
#include "platform/NativeName.h"

namespace
{
// Example: the section "Recent File List" becomes kProfileKey followed by "\Recent File List".
QString SectionPath(const QString& section)
{
    return QString::fromLatin1(Settings::kProfileKey) + u'\\' + section;
}
const QString kRecentSection = QStringLiteral("Recent File List");
} // namespace

bool CProfile::WriteString(const QString& section, const QString& entry, const QString& value)
{
    CCEReg reg;
    HKEY key = reg.OpenKey(HKEY_CURRENT_USER, SectionPath(section), true);
    const bool ok = key && reg.SetString(key, entry, value);
    reg.CloseKey(key);
    return ok;
}

QString CProfile::GetString(const QString& section, const QString& entry, const QString& def)
{
    CCEReg reg;
    HKEY key = reg.OpenKey(HKEY_CURRENT_USER, SectionPath(section), false);
    QString value;
    const bool ok = key && reg.GetString(key, entry, value);
    reg.CloseKey(key);
    // `def` is returned when the key cannot be opened or the entry cannot be read.
    return ok ? value : def;
}

bool CProfile::WriteBinary(const QString& section, const QString& entry, const QByteArray& value)
{
    CCEReg reg;
    HKEY key = reg.OpenKey(HKEY_CURRENT_USER, SectionPath(section), true);
    const bool ok = key && reg.SetBinary(key, entry, value);
    reg.CloseKey(key);
    return ok;
}

QByteArray CProfile::GetBinary(const QString& section, const QString& entry)
{
    CCEReg reg;
    HKEY key = reg.OpenKey(HKEY_CURRENT_USER, SectionPath(section), false);
    QByteArray value;
    // An empty array when the key or the entry is missing.
    if (key) reg.GetBinary(key, entry, value);
    reg.CloseKey(key);
    return value;
}

void CRecentFileList::ReadList()
{
    m_files.clear();
    // Slots are numbered from 1, and empty ones are skipped, so gaps close up: File1="a",
    // File2="", File3="b" read as [a, b].
    for (int i = 1; i <= m_nSize; ++i)
    {
        const QString f = CProfile::GetString(kRecentSection, QStringLiteral("File%1").arg(i));
        if (!f.isEmpty()) m_files.append(f);
    }
}

void CRecentFileList::Store(const std::function<void(QStringList&)>& change)
{
    // On the list as stored now, under the store's lock: what another window added meanwhile
    // stays in it, and this window's menu shows it too.
    QStringList merged;
    CCEReg reg; // the sequence ends with the settings key's flush
    const bool stored = CRegHive::Modify(SectionPath(kRecentSection), [&](QMap<QString, RegValue>& values) {
        QStringList files;
        for (int i = 1; i <= m_nSize; ++i)
        {
            const RegValue v = values.value(QStringLiteral("File%1").arg(i));
            // A value that is not a string counts as an empty slot.
            const QString f = v.type == RegValue::String ? NativeName::ToText(v.data) : QString();
            if (!f.isEmpty()) files.append(f);
        }
        change(files);
        while (files.size() > m_nSize) files.removeLast();
        // Every slot is written; slots past the end of the list get an empty string, which a later
        // read skips. Example: with m_nSize 4 and two names, File3 and File4 are written empty.
        for (int i = 1; i <= m_nSize; ++i)
            values.insert(QStringLiteral("File%1").arg(i), RegValue{RegValue::String, NativeName::FromText(files.value(i - 1))});
        merged = files;
    });
    if (stored) m_files = merged;
    else change(m_files); // the store cannot be written: the menu still follows
    while (m_files.size() > m_nSize) m_files.removeLast();
}

void CRecentFileList::WriteList()
{
    // This list first, then what only the store holds.
    const QStringList mine = m_files;
    Store([&](QStringList& files) {
        // Example: this window's [a, b] and a stored [c, a] become [a, b, c].
        QStringList out = mine;
        for (const QString& f : files)
            if (!out.contains(f)) out.append(f);
        files = out;
    });
}

void CRecentFileList::Add(const QString& path)
{
    if (path.isEmpty()) return;
    Store([&](QStringList& files) {
        // Example: adding y to [x, y, z] gives [y, x, z].
        files.removeAll(path); // paths compare exactly: the file system is case-sensitive
        files.prepend(path);
    });
}

void CRecentFileList::Remove(int index)
{
    // The index refers to this window's list, but removal is by path, so the name is removed
    // wherever the stored list holds it.
    if (index < 0 || index >= m_files.size()) return;
    const QString path = m_files.at(index);
    Store([&](QStringList& files) { files.removeAll(path); });
}
