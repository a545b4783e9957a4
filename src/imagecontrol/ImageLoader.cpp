#include "imagecontrol/ImageLoader.h"

#include "imagecontrol/DecoderPool.h"
#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/ImageSource.h"
#include "imagecontrol/PixelDecode.h"
#include "imagecontrol/ZoomMath.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImageReader>

#include <sys/resource.h>
#include <unistd.h>


struct CImageLoader::Request
{
    QString path;
    int page = 1;
    QSize render; // upright size it is rendered or scaled down to; invalid: 1/denominator of its own
    std::atomic<bool> dropped{false}; // read by the decode between its reads
    // The rest is guarded by the loader's mutex.
    FileStamp stamp; // the version decoded, known from the header on
    State state = State::Asked;
    QImage image;
    int denominator = 1; // planned from the header on, then decoded
    qint64 bytes = 0;    // counted against the budget
    QString error;       // why an image asked for showing did not decode
    std::function<void()> ready; // run on the worker when the decode ends
    std::shared_ptr<const SharedOpen> origin; // the file the asker opened, when it gave it
};

namespace
{
bool IsKnown(const FileStamp& stamp) { return stamp.size >= 0; }

// Decodes yield to the window's thread: a worker runs a little behind it in the scheduler, so
// a paint or a key is not queued behind decodes on a machine with few cores. Preparing ahead
// yields more than what is asked for showing.
constexpr int kAskedNice = 2;
constexpr int kPreparedNice = 5;
void YieldToWindow(int nice)
{
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), nice);
}

FileStamp StampNow(const QString& path)
{
    FileStamp stamp;
    return StampOfFile(path, &stamp) ? stamp : FileStamp();
}

// Decodes from `open` when given, else from the file opened here; *stamp: the version read.
CImageLoader::Result DecodeNow(const QString& path, CImageFile* open, int page, int denominator, FileStamp* stamp)
{
    CImageLoader::Result out;
    CImageFile own;
    CImageFile* file = open && open->IsOpen() ? open : &own;
    if (file == &own && !own.Open(path, &out.error)) return out;
    *stamp = file->Stamp();
    out.image = CDecoderPool::DecodeFile(*file, page, denominator, QSize(), &out.error);
    out.denominator = denominator;
    return out;
}
} // namespace

CImageLoader& CImageLoader::Instance()
{
    // Never destroyed: a decode stuck on a dead network mount must not keep the program from
    // exiting (Shutdown waits a bounded time, then the process ends around the worker).
    static CImageLoader* instance = new CImageLoader;
    return *instance;
}

CImageLoader::CImageLoader()
{
    m_pool.setMaxThreadCount(1);
    m_askPool.setMaxThreadCount(2);
    // Any application object waits for the worker when it goes, not only this program's.
    qAddPostRoutine([] { CImageLoader::Instance().Shutdown(); });
}

CImageLoader::~CImageLoader() { Shutdown(); }

qint64 CImageLoader::HeldBytesLocked() const
{
    qint64 sum = 0;
    for (const RequestPtr& r : m_requests) sum += r->bytes;
    return sum;
}

void CImageLoader::DropLocked(const RequestPtr& request)
{
    request->dropped = true;
    request->bytes = 0;
    m_requests.removeOne(request);
    for (QList<RequestPtr>& asked : m_asked) asked.removeOne(request);
    m_changed.wakeAll(); // a preparation waiting for the worker to be free may go
}

CImageLoader::RequestPtr CImageLoader::FindLocked(Consumer consumer, const QString& path, int page, int denominator,
                                                  const FileStamp& stamp, QSize render, bool* busy) const
{
    *busy = false;
    if (!IsKnown(stamp)) return nullptr;
    for (const QList<RequestPtr>* list : {&m_asked[int(consumer)], &m_requests})
        for (const RequestPtr& r : *list)
        {
            if (r->path != path || r->page != page || r->render != render || r->stamp != stamp ||
                r->denominator > denominator)
                continue;
            if (r->state == State::Reduced || r->state == State::Full) return r;
            if (r->state == State::HeaderKnown) *busy = true; // being decoded at a size that will do
        }
    return nullptr;
}

CImageLoader::RequestPtr CImageLoader::ShownLocked(const QString& path, int page, int denominator, const FileStamp& stamp,
                                                   QSize render) const
{
    // What any consumer shows of the same version serves another: the pixels are shared, not copied.
    if (!IsKnown(stamp)) return nullptr;
    for (const RequestPtr& r : m_shown)
        if (r && r->path == path && r->page == page && r->render == render && r->stamp == stamp &&
            r->denominator <= denominator)
            return r;
    return nullptr;
}

void CImageLoader::TakeLocked(Consumer consumer, const RequestPtr& request)
{
    m_requests.removeOne(request);
    for (QList<RequestPtr>& asked : m_asked) asked.removeOne(request);
    request->bytes = 0;
    ReplaceShownLocked(consumer, request);
}

void CImageLoader::ReplaceShownLocked(Consumer consumer, const RequestPtr& shown)
{
    RequestPtr old = m_shown[int(consumer)];
    m_shown[int(consumer)] = shown;
    if (consumer != Consumer::Face) return;
    if (!old || old == shown || (shown && old->path == shown->path && old->page == shown->page)) return;
    // The image the user just left is kept as prepared while it fits: Previous shows it at once.
    for (const RequestPtr& r : m_requests)
        if (r->path == old->path && r->page == old->page) return;
    const qint64 bytes = old->image.sizeInBytes();
    if (bytes <= 0 || HeldBytesLocked() + bytes > m_nBudget) return;
    old->bytes = bytes;
    m_requests.prepend(old);
    while (m_requests.size() > kMaxPrefetch + 1) DropLocked(m_requests.last());
}

CImageLoader::Result CImageLoader::Load(const QString& path, int page, int denominator, bool keep, CImageFile* file,
                                        Consumer consumer)
{
    const FileStamp stamp = file && file->IsOpen() ? file->Stamp() : StampNow(path);
    {
        QMutexLocker lock(&m_mutex);
        for (;;)
        {
            if (const RequestPtr shown = ShownLocked(path, page, denominator, stamp, QSize()))
            {
                if (keep) ReplaceShownLocked(consumer, shown);
                return Result{shown->image, shown->denominator, QString()};
            }
            bool busy = false;
            if (const RequestPtr found = FindLocked(consumer, path, page, denominator, stamp, QSize(), &busy))
            {
                const Result out{found->image, found->denominator, QString()};
                if (keep) TakeLocked(consumer, found);
                return out;
            }
            if (!busy) break;
            m_changed.wait(&m_mutex);
        }
        // Not started, failed, changed on disk since or too coarse: decoded here instead.
        QList<RequestPtr> stale;
        for (const QList<RequestPtr>* list : {&m_asked[int(consumer)], &m_requests})
            for (const RequestPtr& r : *list)
                if (r->path == path && r->page == page && !r->render.isValid()) stale << r;
        for (const RequestPtr& r : stale) DropLocked(r);
    }
    FileStamp decoded;
    Result out = DecodeNow(path, file, page, denominator, &decoded);
    ++m_nDecodes;
    if (!keep) return out;
    RequestPtr shown;
    if (!out.image.isNull())
    {
        shown = std::make_shared<Request>();
        shown->path = path;
        shown->page = page;
        shown->stamp = decoded;
        shown->state = denominator > 1 ? State::Reduced : State::Full;
        shown->image = out.image;
        shown->denominator = denominator;
    }
    QMutexLocker lock(&m_mutex);
    ReplaceShownLocked(consumer, shown);
    return out;
}

void CImageLoader::Prefetch(const QStringList& paths, QSize view, int viewMode)
{
    QMutexLocker lock(&m_mutex);
    if (m_bShutDown) return;
    QStringList wanted;
    for (const QString& p : paths)
        if (!p.isEmpty() && !wanted.contains(p) && wanted.size() < kMaxPrefetch) wanted << p;
    const RequestPtr& face = m_shown[int(Consumer::Face)];
    QList<RequestPtr> keep;
    for (const QString& path : wanted)
    {
        RequestPtr have;
        for (const RequestPtr& r : m_requests)
            if (r->path == path && r->page == 1) have = r;
        bool asked = false;
        for (const RequestPtr& r : m_asked[int(Consumer::Face)]) asked = asked || (r->path == path && r->page == 1);
        if (!have && !asked && m_nBudget > 0 && !(face && face->path == path && face->page == 1))
        {
            have = std::make_shared<Request>();
            have->path = path;
            m_pool.start([this, have, view, viewMode] { Prepare(have, view, viewMode); });
        }
        if (have) keep << have;
    }
    for (const RequestPtr& r : m_requests)
        if (!keep.contains(r)) r->dropped = true, r->bytes = 0; // a task not yet started returns at once
    m_requests = keep;
    m_changed.wakeAll(); // a Load waiting for a dropped request looks again
}
void CImageLoader::Prepare(const RequestPtr& request, QSize view, int viewMode)
{
    YieldToWindow(kPreparedNice);
    {
        // What the user waits for now comes first: preparing starts once it is decoded.
        QMutexLocker lock(&m_mutex);
        while (!request->dropped && AskingLocked()) m_changed.wait(&m_mutex);
    }
    if (request->dropped) return;
    CImageFile file;
    file.SetCancel(&request->dropped);
    const bool opened = file.Open(request->path, nullptr);
    const FileStamp stamp = file.Stamp();
    // The header from the reader that then decodes (in a decoder process when the sandbox is on).
    CDecoderPool::CSession session;
    const bool sandboxed = CDecoderPool::Instance().Enabled();
    PixelDecode::ReaderHeader header;
    QImageReader* reader = nullptr;
    if (opened && sandboxed) header = session.Header(file, &request->dropped);
    else if (opened && (reader = file.Reader()))
    {
        header.readable = true;
        header.format = reader->format();
        header.size = reader->size();
        header.transformation = int(reader->transformation());
    }
    const QSize stored = header.readable ? header.size : QSize();
    QSize upright = stored;
    if (header.transformation & QImageIOHandler::TransformationRotate90) upright.transpose();
    int zoom = 100;
    if (viewMode == 1) zoom = ZoomMath::BestFit(upright, view);
    else if (viewMode == 2) zoom = ZoomMath::FitToWindow(upright, view);
    // JPEG, PNG and camera raw decode reduced; anything else shown reduced is decoded whole and
    // scaled down to the size it is shown at, as the window will ask for it.
    const bool reducible = opened && CImageSource::DecodesReduced(header.format);
    const int den = reducible ? CImageSource::DenominatorFor(zoom / 100.0) : 1;
    const QSize render = opened && !reducible && zoom < 100 && !CImageSource::IsDrawing(header.format) && upright.isValid()
                             ? CImageSource::ReducedSize(upright, zoom)
                             : QSize();
    const qint64 pixels = qint64(stored.width()) * stored.height();
    const qint64 bytes = render.isValid() ? qint64(render.width()) * render.height() * 4
                                          : qint64(std::max(1, stored.width() / den)) * std::max(1, stored.height() / den) * 4;
    {
        QMutexLocker lock(&m_mutex);
        if (request->dropped) return;
        request->stamp = stamp;
        if (!stored.isValid() || pixels > ImageLimits::kMaxImagePixels || HeldBytesLocked() + bytes > m_nBudget)
        {
            request->state = State::Failed; // unreadable, or it does not fit: skipped
            m_changed.wakeAll();
            return;
        }
        request->denominator = den;
        request->render = render;
        request->bytes = bytes;
        request->state = State::HeaderKnown;
    }
    const QImage image = sandboxed ? session.Decode(file, 1, den, render, &request->dropped, nullptr, true)
                                   : PixelDecode::Decode(file, *reader, 1, den, nullptr, render);
    session.Close();
    ++m_nDecodes;
    Finish(request, image, QString());
}

void CImageLoader::Finish(const RequestPtr& request, const QImage& image, const QString& error)
{
    std::function<void()> ready;
    {
        QMutexLocker lock(&m_mutex);
        if (request->dropped) ++m_nDropped;
        if (request->dropped || image.isNull())
        {
            request->state = State::Failed;
            request->bytes = 0;
            if (!request->dropped)
                request->error = error.isEmpty() ? QStringLiteral("Unable to decode the image.") : error;
        }
        else
        {
            request->image = image;
            request->bytes = m_requests.contains(request) ? image.sizeInBytes() : 0;
            request->state = request->denominator > 1 ? State::Reduced : State::Full;
        }
        if (!request->dropped) ready = request->ready;
        m_changed.wakeAll();
    }
    if (ready) ready();
}

bool CImageLoader::TryLoad(const QString& path, int page, int denominator, const FileStamp& stamp, Result* out,
                           Consumer consumer, QSize render)
{
    QMutexLocker lock(&m_mutex);
    if (const RequestPtr shown = ShownLocked(path, page, denominator, stamp, render))
    {
        ReplaceShownLocked(consumer, shown);
        *out = Result{shown->image, shown->denominator, QString()};
        return true;
    }
    bool busy = false;
    if (const RequestPtr found = FindLocked(consumer, path, page, denominator, stamp, render, &busy))
    {
        *out = Result{found->image, found->denominator, QString()};
        TakeLocked(consumer, found);
        return true;
    }
    for (const RequestPtr& r : m_asked[int(consumer)])
        if (r->path == path && r->page == page && r->render == render && r->denominator <= denominator &&
            r->state == State::Failed && !r->error.isEmpty())
        {
            *out = Result{QImage(), r->denominator, r->error};
            DropLocked(r);
            return true;
        }
    return false;
}

void CImageLoader::Ask(const QString& path, int page, const FileStamp& stamp, int denominator, int coarse,
                       std::function<void()> ready, std::shared_ptr<const SharedOpen> origin, Consumer consumer,
                       QSize render)
{
    QMutexLocker lock(&m_mutex);
    if (m_bShutDown) return;
    QList<RequestPtr>& asked = m_asked[int(consumer)];
    const auto current = [&](const RequestPtr& r) {
        return r->state != State::Failed && (r->state == State::Asked || !IsKnown(stamp) || r->stamp == stamp);
    };
    bool have = false;
    for (const RequestPtr& r : asked)
        have = have || (r->path == path && r->page == page && r->render == render && r->denominator <= denominator &&
                        current(r));
    if (have)
    {
        for (const RequestPtr& r : asked) r->ready = ready;
        return;
    }
    while (!asked.isEmpty()) DropLocked(asked.last());
    // A neighbour being prepared at a size that will do is what was asked for, well under way.
    for (const RequestPtr& r : m_requests)
        if (r->path == path && r->page == page && r->render == render && r->state == State::HeaderKnown &&
            r->denominator <= denominator && current(r))
        {
            m_requests.removeOne(r);
            r->bytes = 0;
            r->ready = ready;
            asked << r;
            return;
        }
    QList<RequestPtr> steps;
    for (const int den : {coarse, denominator})
    {
        if (den <= 0 || (den == coarse && coarse <= denominator)) continue;
        RequestPtr r = std::make_shared<Request>();
        r->path = path;
        r->page = page;
        r->render = render;
        r->denominator = den;
        r->ready = ready;
        r->origin = origin;
        steps << r;
    }
    asked = steps;
    // Each on a thread of its own: the coarse version shows while the wanted one decodes.
    for (const RequestPtr& r : steps) m_askPool.start([this, r] { DecodeAsked(r); });
}

void CImageLoader::DecodeAsked(const RequestPtr& request)
{
    YieldToWindow(kAskedNice);
    if (request->dropped) return;
    CImageFile file;
    file.SetCancel(&request->dropped);
    QString error;
    const bool opened = request->origin ? file.Open(*request->origin, &error) : file.Open(request->path, &error);
    if (!opened)
    {
        Finish(request, QImage(), error);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        if (request->dropped) return;
        request->stamp = file.Stamp();
        request->state = State::HeaderKnown;
    }
    QString why;
    const QImage image = CDecoderPool::DecodeFile(file, request->page, request->denominator, request->render, &why);
    ++m_nDecodes;
    Finish(request, image, why);
}

void CImageLoader::Run(std::function<void()> job)
{
    QMutexLocker lock(&m_mutex);
    if (!m_bShutDown)
        m_askPool.start([job = std::move(job)] {
            YieldToWindow(kAskedNice);
            job();
        });
}

bool CImageLoader::IsAsking() const
{
    QMutexLocker lock(&m_mutex);
    return AskingLocked();
}

bool CImageLoader::AskingLocked() const
{
    for (const QList<RequestPtr>& asked : m_asked)
        for (const RequestPtr& r : asked)
            if (r->state == State::Asked || r->state == State::HeaderKnown) return true;
    return false;
}

void CImageLoader::SetBudget(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_nBudget = std::max<qint64>(0, bytes);
    while (!m_requests.isEmpty() && HeldBytesLocked() > m_nBudget) DropLocked(m_requests.last());
}

qint64 CImageLoader::Budget() const
{
    QMutexLocker lock(&m_mutex);
    return m_nBudget;
}

qint64 CImageLoader::HeldBytes() const
{
    QMutexLocker lock(&m_mutex);
    return HeldBytesLocked();
}

QStringList CImageLoader::Pending() const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const RequestPtr& r : m_requests) out << r->path;
    return out;
}

CImageLoader::State CImageLoader::StateOf(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    for (const QList<RequestPtr>& asked : m_asked)
        for (const RequestPtr& r : asked)
            if (r->path == path) return r->state;
    for (const RequestPtr& r : m_requests)
        if (r->path == path) return r->state;
    for (const RequestPtr& r : m_shown)
        if (r && r->path == path) return r->state;
    return State::Failed;
}

void CImageLoader::Clear()
{
    QMutexLocker lock(&m_mutex);
    while (!m_requests.isEmpty()) DropLocked(m_requests.last());
    for (QList<RequestPtr>& asked : m_asked)
        while (!asked.isEmpty()) DropLocked(asked.last());
    for (RequestPtr& shown : m_shown) shown.reset();
    m_changed.wakeAll();
}

bool CImageLoader::WaitForIdle(int msecs)
{
    QDeadlineTimer deadline(msecs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(msecs));
    const auto left = [&] { return msecs < 0 ? -1 : int(std::max<qint64>(0, deadline.remainingTime())); };
    return m_askPool.waitForDone(left()) && m_pool.waitForDone(left());
}

void CImageLoader::Shutdown()
{
    {
        QMutexLocker lock(&m_mutex);
        m_bShutDown = true;
    }
    Clear();
    m_pool.clear();
    m_askPool.clear();
    // Every decode stops at its next read (a decoder process is killed); one blocked in a read
    // of a dead network mount is left behind after a second rather than keeping the program
    // from exiting.
    WaitForIdle(kShutdownWaitMs);
    if (this == &Instance()) CDecoderPool::Instance().Shutdown();
}
