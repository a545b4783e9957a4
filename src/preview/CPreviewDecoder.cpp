/*
 * Runs preview decodes one at a time on a one-thread pool, with m_mutex guarding the shared state.
 * Request bumps m_nLatest, replaces the pending job and raises the cancel flag of the decode in
 * progress. Run takes pending jobs until none remain, then clears m_bRunning so the next Request
 * queues it again. A result is kept only while its number is still m_nLatest, and Take or Wait
 * hands it out once.
 */
#include "preview/CPreviewDecoder.h"

#include <QMutexLocker>

CPreviewDecoder::CPreviewDecoder(QObject* parent) : QObject(parent)
{
    // One worker: a newer selection replaces older work instead of running beside it.
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("preview"));
}

CPreviewDecoder::~CPreviewDecoder() { Shutdown(); }

// Numbers start at 1 because m_nLatest starts at 0 and is pre-incremented, which leaves 0 for a
// refused request.
quint64 CPreviewDecoder::Request(const QString& path, QSize pane, QSize viewport)
{
    QMutexLocker lock(&m_mutex);
    if (m_bShutdown) return 0;
    const quint64 number = ++m_nLatest;
    ++m_stats.requested;
    if (m_pending) ++m_stats.dropped;
    StopRunningLocked();
    m_pending = Job{number, path, pane, viewport};
    m_result.reset();
    // Only one Run loop is queued at a time; a loop already running picks up the new pending job
    // itself.
    if (!m_bRunning)
    {
        m_bRunning = true;
        m_pool.start([this] { Run(); });
    }
    return number;
}

void CPreviewDecoder::Cancel()
{
    QMutexLocker lock(&m_mutex);
    // Bumping m_nLatest makes every earlier number stale, so a Wait on it returns false and the
    // running decode's stale check fires.
    ++m_nLatest;
    if (m_pending) ++m_stats.dropped;
    StopRunningLocked();
    m_pending.reset();
    m_result.reset();
    m_changed.wakeAll();
}

void CPreviewDecoder::StopRunningLocked()
{
    // A stale decode stops at its next read instead of finishing the file.
    if (m_pRunning) m_pRunning->store(true);
}

void CPreviewDecoder::Run()
{
    for (;;)
    {
        Job job;
        // The flag lives in this frame; m_pRunning points at it only until the second locked block
        // clears it.
        std::atomic<bool> cancel{false};
        {
            QMutexLocker lock(&m_mutex);
            if (!m_pending || m_bShutdown)
            {
                m_pending.reset();
                m_bRunning = false;
                m_changed.wakeAll();
                return;
            }
            job = *m_pending;
            m_pending.reset();
            ++m_stats.started;
            m_pRunning = &cancel;
        }
        const auto stale = [this, number = job.number] { return m_nLatest.load() != number; };
        PreviewImage image = PreviewDecode::Decode(job.path, job.pane, job.viewport, stale, &cancel);
        bool deliver = false;
        {
            QMutexLocker lock(&m_mutex);
            m_pRunning = nullptr;
            // Example: request 4 arrives while 3 decodes; Request raises 3's flag, 3 is counted as
            // dropped here, and the loop then takes 4.
            if (image.cancelled || stale()) ++m_stats.dropped;
            else
            {
                m_result.emplace(job.number, std::move(image));
                deliver = true;
            }
            m_changed.wakeAll();
        }
        // Emitted outside the lock, so a directly connected slot can call Take without deadlocking
        // on the non-recursive mutex.
        if (deliver) Q_EMIT Ready(job.number);
    }
}

bool CPreviewDecoder::TakeLocked(quint64 number, PreviewImage* out)
{
    if (!m_result || m_result->first != number) return false;
    *out = std::move(m_result->second);
    m_result.reset();
    ++m_stats.delivered;
    return true;
}

bool CPreviewDecoder::Take(quint64 number, PreviewImage* out)
{
    QMutexLocker lock(&m_mutex);
    return TakeLocked(number, out);
}

bool CPreviewDecoder::Wait(quint64 number, PreviewImage* out)
{
    QMutexLocker lock(&m_mutex);
    // Waits until the number is superseded, its result is stored, or the worker has stopped with
    // nothing pending.
    while (number == m_nLatest.load() && !(m_result && m_result->first == number) && (m_bRunning || m_pending))
        m_changed.wait(&m_mutex);
    return TakeLocked(number, out);
}

void CPreviewDecoder::Shutdown()
{
    {
        QMutexLocker lock(&m_mutex);
        m_bShutdown = true;
        ++m_nLatest;
        StopRunningLocked();
        m_pending.reset();
        m_result.reset();
    }
    // Waited on outside the lock, because Run must lock the mutex to see m_bShutdown and return.
    m_pool.waitForDone();
}

bool CPreviewDecoder::IsIdle() const
{
    QMutexLocker lock(&m_mutex);
    return !m_bRunning && !m_pending;
}

CPreviewDecoder::Stats CPreviewDecoder::GetStats() const
{
    QMutexLocker lock(&m_mutex);
    return m_stats;
}

void CPreviewDecoder::ResetStats()
{
    QMutexLocker lock(&m_mutex);
    m_stats = Stats();
}
