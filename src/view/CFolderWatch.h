// Watches folders for entries that come, go or change (also a file rewritten in place), and
// reports each changed folder once a burst of changes has settled, so a copy of a thousand
// files costs one refresh; a folder that never stops changing is still reported, at most
// `maxDelayMs` after its first pending change. Built on inotify; where it is missing nothing
// is reported.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

class QSocketNotifier;
class QTimer;

class CFolderWatch : public QObject
{
    Q_OBJECT
public:
    explicit CFolderWatch(QObject* parent = nullptr, int settleMs = 250, int maxDelayMs = 1000);
    ~CFolderWatch() override;

    // Watches exactly these folders from now on (the others are let go).
    void SetFolders(const QStringList& folders);
    void AddFolder(const QString& folder);
    void RemoveFolder(const QString& folder);
    QStringList Folders() const { return m_wdOf.keys(); }

Q_SIGNALS:
    // A watched folder changed; emitted once per folder per settled burst.
    void FolderChanged(const QString& folder);

private:
    void OnReadable();
    void Flush();

    int m_fd = -1;
    QSocketNotifier* m_pNotifier = nullptr;
    QTimer* m_pSettle;
    QHash<QString, int> m_wdOf;
    QHash<int, QString> m_folderOf;
    QSet<QString> m_pending;
    int m_nSettleMs;
    int m_nMaxDelayMs;
    QElapsedTimer m_firstPending; // since the oldest change not yet reported
};
