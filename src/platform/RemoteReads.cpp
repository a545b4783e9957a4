/*
 * Keeps one MountState per mount point in a registry shared by the whole process, and runs each
 * network read on a detached thread so the caller waits no longer than its bound. Run takes the
 * mount's busy flag, starts the task, then waits on the mount's condition variable until the task
 * marks itself finished or the deadline passes. On a timeout it marks the mount stuck. The task's
 * thread clears busy and stuck when it returns and wakes every waiter, so a stuck mount recovers
 * by itself. The test hook is copied under the registry lock before each task starts.
 */
#include "platform/RemoteReads.h"

#include "platform/NativeName.h"
#include "platform/ShellNamespace.h"

#include <QHash>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
// Shared between Run and the task's thread through a shared_ptr, so it lives as long as either of
// them. busy and stuck are only touched under mutex, and changed is notified whenever busy clears
// or stuck is set.
struct MountState
{
    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false;
    bool stuck = false; // the running task outlived its caller's bound
};

// Entries are created on first use and never removed, so every later call for a mount point finds
// the same MountState.
struct Registry
{
    std::mutex mutex;
    QHash<QByteArray, std::shared_ptr<MountState>> mounts;
    std::function<void(const QByteArray&)> hook;
};

// Never destroyed: tasks may still be running while the program ends.
Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

std::shared_ptr<MountState> StateOf(const QByteArray& mountPoint)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // operator[] inserts a null pointer for a new mount point and it is filled in here under the
    // registry lock, so two callers racing on a new mount get the same state.
    std::shared_ptr<MountState>& s = r.mounts[mountPoint];
    if (!s) s = std::make_shared<MountState>();
    return s;
}
} // namespace

bool CRemoteReads::Run(const QByteArray& mountPoint, std::function<void()> task, int timeoutMs)
{
    std::function<void(const QByteArray&)> hook;
    {
        std::lock_guard<std::mutex> lock(TheRegistry().mutex);
        // Copied under the lock so SetTestHook can swap the hook while tasks run; each task keeps
        // the hook that was current when it started.
        hook = TheRegistry().hook;
    }
    const std::shared_ptr<MountState> state = StateOf(mountPoint);
    // Negative bounds are clamped to 0, so the deadline is now and the waits below succeed only if
    // their condition already holds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    std::unique_lock<std::mutex> lock(state->mutex);
    // Another reader of this mount is still at work: wait for it within the bound, unless it is stuck.
    if (state->stuck) return false;
    // The predicate also wakes on stuck, so a caller queued behind a task that has just timed out
    // fails at once instead of waiting out its own bound.
    if (!state->changed.wait_until(lock, deadline, [&] { return !state->busy || state->stuck; }) || state->stuck) return false;
    state->busy = true;
    // This is a flag for this call only, not busy: once the task clears busy another caller may
    // set it again, so only this flag tells this caller that its own task returned.
    auto finished = std::make_shared<bool>(false); // guarded by state->mutex
    // The lambda holds copies of state, mountPoint and the hook, plus the moved task, so nothing
    // refers to the caller's stack after it returns.
    std::thread([state, finished, mountPoint, hook, task = std::move(task)] {
        if (hook) hook(mountPoint);
        task();
        std::lock_guard<std::mutex> done(state->mutex);
        *finished = true;
        state->busy = false;
        // Clearing stuck here is what lets the mount recover: the next Run after a late task
        // returns proceeds normally.
        state->stuck = false;
        state->changed.notify_all();
    }).detach();
    // wait_until releases state->mutex while it waits, which lets the task thread take the mutex
    // and mark itself finished.
    if (state->changed.wait_until(lock, deadline, [&] { return *finished; })) return true;
    // The task keeps running and still holds busy; stuck makes every later caller fail at once
    // until that task returns.
    state->stuck = true;
    state->changed.notify_all();
    return false;
}

// Local paths run inline, with no thread and no bound, so the timeout only matters on network
// mounts.
bool CRemoteReads::RunFor(const QByteArray& nativePath, std::function<void()> task, int timeoutMs)
{
    QByteArray mount;
    if (CShellNamespace::DriveType(nativePath, &mount) != DRIVE_REMOTE)
    {
        task();
        return true;
    }
    return Run(mount, std::move(task), timeoutMs);
}

bool CRemoteReads::Exists(const QString& path, bool followLinks)
{
    // path is captured by value so the read still owns it if it outlives this call; on a timeout
    // Bounded hands back the false fallback.
    return Bounded<bool>(NativeName::FromText(path), [path, followLinks] { return NativeName::Exists(path, followLinks); },
                         false);
}

bool CRemoteReads::IsFolder(const QString& path)
{
    return Bounded<bool>(NativeName::FromText(path), [path] { return NativeName::IsFolder(path); }, false);
}

// Creates the mount's state if it does not exist yet; a new state is not stuck.
bool CRemoteReads::IsStuck(const QByteArray& mountPoint)
{
    const std::shared_ptr<MountState> state = StateOf(mountPoint);
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->stuck;
}

void CRemoteReads::SetTestHook(std::function<void(const QByteArray&)> hook)
{
    std::lock_guard<std::mutex> lock(TheRegistry().mutex);
    TheRegistry().hook = std::move(hook);
}
