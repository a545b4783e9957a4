// Reads from network mounts: one task at a time per mount, each on a thread of its own that
// nothing waits for, since a server that went away can keep it in read() for minutes. The caller
// waits at most its time bound. A mount whose task outlived its bound counts as stuck: every later
// read of it fails at once, without queueing, until that task returns. Other mounts go on.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class CRemoteReads
{
public:
    // Runs `task` for the mount at `mountPoint`; false when it did not finish within `timeoutMs`
    // or the mount is stuck. The task must own everything it touches (it may outlive the caller
    // and even run while the program ends): plain file calls and its own captured data only.
    static bool Run(const QByteArray& mountPoint, std::function<void()> task, int timeoutMs);
    // Runs `task` at once when `nativePath` is on a local file system; on a network mount, as Run
    // does on that mount's thread. For the window's own touches of a file it shows.
    static bool RunFor(const QByteArray& nativePath, std::function<void()> task, int timeoutMs = kFileTimeoutMs);
    // What `read` returns, run as RunFor runs it; `fallback` when it did not finish in time.
    // `read` must own what it touches, as a task of Run must.
    template <typename T>
    static T Bounded(const QByteArray& nativePath, std::function<T()> read, T fallback, int timeoutMs = kFileTimeoutMs)
    {
        auto out = std::make_shared<T>(fallback);
        if (!RunFor(nativePath, [out, read = std::move(read)] { *out = read(); }, timeoutMs)) return fallback;
        return *out;
    }
    // NativeName's Exists and IsFolder within the bound: false when a network mount did not answer.
    static bool Exists(const QString& path, bool followLinks = true);
    static bool IsFolder(const QString& path);
    // How long the window waits for a network file it opens, steps onto or watches.
    inline static constexpr int kFileTimeoutMs = 5000;
    static bool IsStuck(const QByteArray& mountPoint);

    // For tests only: runs first in every task, on the task's thread, with the mount point; a
    // test stands in for a server that stops answering by blocking here.
    static void SetTestHook(std::function<void(const QByteArray&)> hook);
};
