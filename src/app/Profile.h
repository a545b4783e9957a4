// The application profile: sections under "Software\Quorvant\VevivedUdi" holding the
// recent-file list, the bar state and the window placement.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class CProfile
{
public:
    static bool WriteString(const QString& section, const QString& entry, const QString& value);
    static QString GetString(const QString& section, const QString& entry, const QString& def = QString());
    static bool WriteBinary(const QString& section, const QString& entry, const QByteArray& value);
    static QByteArray GetBinary(const QString& section, const QString& entry);
};

// Most-recently-used file list in the framework's format: "File1".."FileN" of its section.
// Adding and removing store the change at once, merged with what the store holds, so several
// windows open at the same time keep each other's files.
class CRecentFileList
{
public:
    explicit CRecentFileList(int size = 4) : m_nSize(size) {}
    void ReadList();
    // Stores this list, followed by files only the store holds.
    void WriteList();
    void Add(const QString& path);
    void Remove(int index);
    const QStringList& Files() const { return m_files; }
    int Size() const { return m_nSize; }

private:
    void Store(const std::function<void(QStringList&)>& change);

    int m_nSize;
    QStringList m_files;
};
