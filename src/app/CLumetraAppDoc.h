// The document: the path of the current image file. It checks that a file exists, gives the
// window its title and the recent-file list its entry, and announces an opened file with a
// posted event; the image itself is loaded by the view.
#pragma once

#include <QObject>
#include <QString>

class CLumetraAppDoc : public QObject
{
    Q_OBJECT
public:
    explicit CLumetraAppDoc(QObject* parent = nullptr);
    ~CLumetraAppDoc() override;

    bool OnNewDocument() { return true; }
    bool OnOpenDocument(const QString& path);
    void SetPathName(const QString& path, bool addToRecentList);
    QString GetPathName() const { return m_strPathName; }
    void SetTitle(const QString& title);
    QString GetTitle() const { return m_strTitle; }

    void SetImagePath(const QString& path) { m_strImagePath = path; }
    QString GetImagePath() const { return m_strImagePath; }

    // The long form of a path: absolute and cleaned (there are no short names here).
    static QString LongPathName(const QString& path);

Q_SIGNALS:
    void TitleChanged(const QString& title);

private:
    QString m_strImagePath;
    QString m_strPathName;
    QString m_strTitle;
};
