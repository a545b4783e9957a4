// The one way image files are decoded for showing. Each file asked for is a request with an
// explicit state (asked, header known, decoded at a reduction, full, failed) and the version of
// the file it is for. Consumers (the image face, the preview) each hold their own requests and
// their own image on show, so one never evicts the other's; prefetching prepares the face's
// neighbours. The loader alone decides what to decode and at which size: what is on show or
// prepared for the same unchanged file is reused, the neighbours are prepared ahead on the
// loader's own worker at the size they will be shown within a memory budget, and a request that
// a newer one replaced is dropped, even in the middle of its decode (a JPEG within 16 rows).
//
// Entry points: Ask (decode on a worker, `ready` when done) and TryLoad (take it, never waits)
// for what a window shows; Load (now, waiting for a decode under way) for commands that need
// the pixels at once; Prefetch for the neighbours. Shutdown drops everything and waits at most
// a second for the workers before the application object goes.
#pragma once

#include "imagecontrol/ImageFile.h"

#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>

class CImageLoader
{
public:
    enum class State { Asked, HeaderKnown, Reduced, Full, Failed };
    // Who holds an image on show: each has its own, so one never evicts the other's.
    enum class Consumer { Face, Preview };
    inline static constexpr int kConsumers = 2;
    struct Result
    {
        QImage image;        // null when decoding failed
        int denominator = 1; // the image is 1/denominator of the full size
        QString error;
    };

    static CImageLoader& Instance();

    // Page `page` (1 = first) of `path` decoded at 1/denominator of its size (only JPEG reduces;
    // pass 1 for the rest), now. What is on show or prepared for the same unchanged file is used
    // when it is at least as sharp, waiting for a decode in progress; anything else is decoded on
    // the calling thread, from `file` when the caller holds it open (its version counts), else
    // from the file opened anew. `keep` makes the result the image on show.
    Result Load(const QString& path, int page, int denominator, bool keep = true, CImageFile* file = nullptr,
                Consumer consumer = Consumer::Face);

    // Without waiting or decoding on this thread: true, with *out, when page `page` of `path` at version `stamp`
    // is ready at 1/denominator or sharper (it becomes the image on show), or when the image
    // asked for showing failed to decode (out->image null, out->error set); false otherwise.
    // `render`, when valid, asks for a drawing (SVG) rendered at that size instead of its own.
    bool TryLoad(const QString& path, int page, int denominator, const FileStamp& stamp, Result* out,
                 Consumer consumer = Consumer::Face, QSize render = QSize());
    // The image about to be shown, decoded on the worker ahead of anything prepared: first at
    // 1/coarse when `coarse` is larger than `denominator` (0: no coarse step), then at
    // 1/denominator. A decode asked or in progress for the same page at a size that will do is taken over
    // instead of started again; `stamp` is the version the caller holds (unknown: any). `ready` runs on the worker after each decode (also a failed
    // one); TryLoad then hands the result over. Asking for another image drops what this consumer
    // asked. With `origin`, the decode reads the very file the caller opened (never the name
    // again), and a file rewritten since fails once instead of being decoded anew.
    void Ask(const QString& path, int page, const FileStamp& stamp, int denominator, int coarse, std::function<void()> ready,
             std::shared_ptr<const SharedOpen> origin = nullptr, Consumer consumer = Consumer::Face, QSize render = QSize());
    // Runs `job` on the workers that decode what is shown (an animation's next frame).
    void Run(std::function<void()> job);
    // True while something asked for showing is still to be decoded.
    bool IsAsking() const;

    // Prepares the first page of `paths` (at most kMaxPrefetch, in this order) for a viewport of
    // `view` pixels in a view mode (0 actual size, 1 best fit, 2 fit to window); requests for
    // other files are dropped. An image that does not fit the budget is skipped.
    void Prefetch(const QStringList& paths, QSize view, int viewMode);

    // Memory the prepared images may take, counting a full-size decode for formats that cannot
    // decode reduced; 0 prepares nothing.
    void SetBudget(qint64 bytes);
    qint64 Budget() const;
    qint64 HeldBytes() const; // prepared images (not the one on show)

    // The prepared requests, in order, and the state of one (Failed when there is none).
    QStringList Pending() const;
    State StateOf(const QString& path) const;
    // Decodes run so far, on any thread (for tests and benchmarks).
    int DecodeCount() const { return m_nDecodes; }
    // Decodes asked or prepared that were dropped (stopped in the middle, or their result thrown away).
    int DroppedCount() const { return m_nDropped; }

    // Drops every request and the image on show (running decodes stop at their next read).
    void Clear();
    // True once no decode is queued or running; false when `msecs` passed first.
    bool WaitForIdle(int msecs = -1);
    // Clear, then waits for the worker; nothing is prepared afterwards. Runs before the
    // application object is destroyed, on every face.
    void Shutdown();

    inline static constexpr int kMaxPrefetch = 2;
    inline static constexpr int kShutdownWaitMs = 1000;
    inline static constexpr qint64 kDefaultBudget = qint64(256) << 20;

private:
    CImageLoader();
    ~CImageLoader();
    struct Request;
    using RequestPtr = std::shared_ptr<Request>;

    void Prepare(const RequestPtr& request, QSize view, int viewMode);
    void DecodeAsked(const RequestPtr& request);
    void Finish(const RequestPtr& request, const QImage& image, const QString& error);
    bool AskingLocked() const;
    RequestPtr FindLocked(Consumer consumer, const QString& path, int page, int denominator, const FileStamp& stamp,
                          QSize render, bool* busy) const;
    void TakeLocked(Consumer consumer, const RequestPtr& request);
    void DropLocked(const RequestPtr& request);
    qint64 HeldBytesLocked() const;
    void ReplaceShownLocked(Consumer consumer, const RequestPtr& shown);
    RequestPtr ShownLocked(const QString& path, int page, int denominator, const FileStamp& stamp, QSize render) const;

    mutable QMutex m_mutex;
    QWaitCondition m_changed; // a request's state changed
    QList<RequestPtr> m_requests; // prepared ahead
    QList<RequestPtr> m_asked[kConsumers]; // for showing: a coarse decode, then the one asked for
    RequestPtr m_shown[kConsumers];
    qint64 m_nBudget = kDefaultBudget;
    bool m_bShutDown = false;
    std::atomic<int> m_nDecodes{0};
    std::atomic<int> m_nDropped{0};
    QThreadPool m_pool; // one worker: preparing must not take the machine from what the user does now
    QThreadPool m_askPool; // what is asked for showing: its coarse and its wanted decode side by side
};
