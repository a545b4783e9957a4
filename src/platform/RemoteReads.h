// Reads from network mounts: one task at a time per mount, each on a thread of its own that
// nothing waits for, since a server that went away can keep it in read() for minutes. The caller
// waits at most its time bound. A mount whose task outlived its bound counts as stuck: every later
// read of it fails at once, without queueing, until that task returns. Other mounts go on.
#pragma once

#include <QByteArray>

#include <functional>

class CRemoteReads
{
public:
    // Runs `task` for the mount at `mountPoint`; false when it did not finish within `timeoutMs`
    // or the mount is stuck. The task must own everything it touches (it may outlive the caller
    // and even run while the program ends): plain file calls and its own captured data only.
    static bool Run(const QByteArray& mountPoint, std::function<void()> task, int timeoutMs);
    static bool IsStuck(const QByteArray& mountPoint);

    // For tests only: runs first in every task, on the task's thread, with the mount point; a
    // test stands in for a server that stops answering by blocking here.
    static void SetTestHook(std::function<void(const QByteArray&)> hook);
};
