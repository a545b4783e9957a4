// Decodes preview images on a worker thread of its own, one at a time. A request replaces the
// one still waiting, and a decode that a newer request made stale is dropped (stopped between
// its steps, its result never handed out). The owner shuts it down before the application
// object goes; the destructor does it at the latest.
#pragma once

#include "preview/PreviewDecode.h"

#include <QMutex>
#include <QObject>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <optional>

class CPreviewDecoder : public QObject
{
    Q_OBJECT
public:
    struct Stats
    {
        int requested = 0;
        int started = 0;   // decodes begun on the worker
        int dropped = 0;   // requests replaced before they began, or stopped / discarded as stale
        int delivered = 0; // results handed out
    };

    explicit CPreviewDecoder(QObject* parent = nullptr);
    ~CPreviewDecoder() override;

    // Asks for `path` in a pane of `pane` pixels with an image area of `viewport`; returns the
    // request's number (0 after shutdown). Ready(number) follows when it is decoded.
    quint64 Request(const QString& path, QSize pane, QSize viewport);
    // Drops whatever is asked or in progress.
    void Cancel();
    // The finished result of request `number`, if it is the latest and done.
    bool Take(quint64 number, PreviewImage* out);
    // Waits until request `number` is done, then takes it; false when it was replaced or dropped.
    bool Wait(quint64 number, PreviewImage* out);
    // Drops everything and waits for the worker; later requests are refused.
    void Shutdown();
    bool IsIdle() const;

    Stats GetStats() const;
    void ResetStats();

Q_SIGNALS:
    void Ready(quint64 number);

private:
    struct Job
    {
        quint64 number = 0;
        QString path;
        QSize pane;
        QSize viewport;
    };
    void Run();
    bool TakeLocked(quint64 number, PreviewImage* out);

    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    std::optional<Job> m_pending;
    bool m_bRunning = false;
    bool m_bShutdown = false;
    std::atomic<quint64> m_nLatest{0};
    std::atomic<bool>* m_pRunning = nullptr; // the cancel flag of the decode in progress
    void StopRunningLocked();
    std::optional<std::pair<quint64, PreviewImage>> m_result;
    Stats m_stats;
    QThreadPool m_pool;
};
