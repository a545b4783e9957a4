#include "app/Profile.h"

#include "app/CCEReg.h"
#include "app/SettingsTable.h"

namespace
{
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
    if (key) reg.GetBinary(key, entry, value);
    reg.CloseKey(key);
    return value;
}

void CRecentFileList::ReadList()
{
    m_files.clear();
    for (int i = 1; i <= m_nSize; ++i)
    {
        const QString f = CProfile::GetString(kRecentSection, QStringLiteral("File%1").arg(i));
        if (!f.isEmpty()) m_files.append(f);
    }
}

void CRecentFileList::WriteList() const
{
    for (int i = 1; i <= m_nSize; ++i)
        CProfile::WriteString(kRecentSection, QStringLiteral("File%1").arg(i), m_files.value(i - 1));
}

void CRecentFileList::Add(const QString& path)
{
    if (path.isEmpty()) return;
    m_files.removeAll(path); // paths compare exactly: the file system is case-sensitive
    m_files.prepend(path);
    while (m_files.size() > m_nSize) m_files.removeLast();
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < m_files.size()) m_files.removeAt(index);
}
