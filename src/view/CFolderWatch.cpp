#include "view/CFolderWatch.h"

#include "platform/NativeName.h"
#include "platform/RemoteReads.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{
// Entries made, removed, renamed, rewritten or touched; the folder itself going away.
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                             IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr int kWatchTimeoutMs = 1000;
} // namespace

CFolderWatch::CFolderWatch(QObject* parent, int settleMs, int maxDelayMs)
    : QObject(parent), m_pSettle(new QTimer(this)), m_nSettleMs(settleMs), m_nMaxDelayMs(maxDelayMs)
{
    m_pSettle->setSingleShot(true);
    m_pSettle->setInterval(settleMs);
    connect(m_pSettle, &QTimer::timeout, this, &CFolderWatch::Flush);
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) return;
    m_pNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CFolderWatch::OnReadable);
}

CFolderWatch::~CFolderWatch()
{
    if (m_fd >= 0) ::close(m_fd); // drops every watch
}

void CFolderWatch::SetFolders(const QStringList& folders)
{
    for (const QString& f : Folders())
        if (!folders.contains(f)) RemoveFolder(f);
    for (const QString& f : folders) AddFolder(f);
}

void CFolderWatch::AddFolder(const QString& folder)
{
    // A folder that cannot be watched (gone, or the system's limit reached) is simply not refreshed.
    if (m_fd < 0 || folder.isEmpty() || m_wdOf.contains(folder)) return;
    // On a network mount the watch is added on the mount's own thread, through a descriptor of
    // its own: one added after the bound is never heard of, and its events are ignored.
    const QByteArray native = NativeName::FromText(folder);
    const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return;
    const int wd = CRemoteReads::Bounded<int>(native, [fd, native] {
        const int added = ::inotify_add_watch(fd, native.constData(), kEvents);
        ::close(fd);
        return added;
    }, -1, kWatchTimeoutMs);
    if (wd < 0) return;
    m_wdOf.insert(folder, wd);
    m_folderOf.insert(wd, folder);
}

void CFolderWatch::RemoveFolder(const QString& folder)
{
    m_pending.remove(folder);
    const auto it = m_wdOf.constFind(folder);
    if (it == m_wdOf.cend()) return;
    const int wd = it.value();
    m_wdOf.erase(it);
    m_folderOf.remove(wd);
    ::inotify_rm_watch(m_fd, wd);
}

void CFolderWatch::OnReadable()
{
    alignas(inotify_event) char buffer[8192];
    for (;;)
    {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;)
        {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            const QString folder = m_folderOf.value(e->wd);
            if (folder.isEmpty()) continue;
            if (e->mask & IN_IGNORED) // the watch is gone with its folder
            {
                m_folderOf.remove(e->wd);
                m_wdOf.remove(folder);
            }
            m_pending.insert(folder);
        }
    }
    if (m_pending.isEmpty()) return;
    // Each change pushes the report back until the burst is over, but never beyond the longest delay.
    if (!m_firstPending.isValid()) m_firstPending.start();
    m_pSettle->start(int(std::clamp<qint64>(m_nMaxDelayMs - m_firstPending.elapsed(), 0, m_nSettleMs)));
}

void CFolderWatch::Flush()
{
    m_firstPending.invalidate();
    const QSet<QString> folders = std::exchange(m_pending, {});
    for (const QString& f : folders) Q_EMIT FolderChanged(f);
}
