// The application profile: sections under "Software\Quorvant\VevivedUdi" holding the
// recent-file list, the bar state and the window placement.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class CProfile
{
public:
    static bool WriteString(const QString& section, const QString& entry, const QString& value);
    static QString GetString(const QString& section, const QString& entry, const QString& def = QString());
    static bool WriteBinary(const QString& section, const QString& entry, const QByteArray& value);
    static QByteArray GetBinary(const QString& section, const QString& entry);
};

// Most-recently-used file list in the framework's format: "File1".."FileN" of its section.
class CRecentFileList
{
public:
    explicit CRecentFileList(int size = 4) : m_nSize(size) {}
    void ReadList();
    void WriteList() const;
    void Add(const QString& path);
    void Remove(int index);
    const QStringList& Files() const { return m_files; }
    int Size() const { return m_nSize; }

private:
    int m_nSize;
    QStringList m_files;
};
