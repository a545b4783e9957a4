#include "imagecontrol/ImageLoader.h"

#include "imagecontrol/ColourProfile.h"
#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/ImageSource.h"
#include "imagecontrol/ZoomMath.h"

#include <QCoreApplication>
#include <QImageReader>

struct CImageLoader::Request
{
    QString path;
    int page = 1;
    std::atomic<bool> dropped{false}; // read by the decode between its reads
    // The rest is guarded by the loader's mutex.
    FileStamp stamp; // the version decoded, known from the header on
    State state = State::Asked;
    QImage image;
    int denominator = 1; // planned from the header on, then decoded
    qint64 bytes = 0;    // counted against the budget
};

namespace
{
bool IsKnown(const FileStamp& stamp) { return stamp.size >= 0; }

FileStamp StampNow(const QString& path)
{
    FileStamp stamp;
    return StampOfFile(path, &stamp) ? stamp : FileStamp();
}

void SkipToPage(QImageReader& reader, int page)
{
    if (page <= 1 || reader.jumpToImage(page - 1)) return;
    for (int i = 1; i < page; ++i)
        if (reader.read().isNull()) break;
}

void ReduceBy(QImageReader& reader, int denominator)
{
    if (denominator <= 1) return;
    const QSize stored = reader.size();
    reader.setScaledSize(QSize(std::max(1, stored.width() / denominator), std::max(1, stored.height() / denominator)));
}

// Decodes from `open` when given, else from the file opened here; *stamp: the version read.
CImageLoader::Result DecodeNow(const QString& path, CImageFile* open, int page, int denominator, FileStamp* stamp)
{
    CImageLoader::Result out;
    CImageFile own;
    CImageFile* file = open && open->IsOpen() ? open : &own;
    if (file == &own && !own.Open(path, &out.error)) return out;
    *stamp = file->Stamp();
    QImageReader* opened = file->Reader();
    if (!opened)
    {
        out.error = QStringLiteral("No image file is open.");
        return out;
    }
    QImageReader& reader = *opened;
    SkipToPage(reader, page);
    ReduceBy(reader, denominator);
    out.image = ColourProfile::ToDisplay(reader.read());
    out.denominator = denominator;
    if (out.image.isNull()) out.error = reader.errorString();
    return out;
}
} // namespace

CImageLoader& CImageLoader::Instance()
{
    static CImageLoader instance;
    return instance;
}

CImageLoader::CImageLoader()
{
    m_pool.setMaxThreadCount(1);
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
}

void CImageLoader::ReplaceShownLocked(const RequestPtr& shown)
{
    RequestPtr old = m_shown;
    m_shown = shown;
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

CImageLoader::Result CImageLoader::Load(const QString& path, int page, int denominator, bool keep, CImageFile* file)
{
    const FileStamp stamp = file && file->IsOpen() ? file->Stamp() : StampNow(path);
    {
        QMutexLocker lock(&m_mutex);
        for (;;)
        {
            if (m_shown && m_shown->path == path && m_shown->page == page && IsKnown(stamp) && m_shown->stamp == stamp &&
                m_shown->denominator <= denominator)
                return Result{m_shown->image, m_shown->denominator, QString()};
            RequestPtr found;
            for (const RequestPtr& r : m_requests)
                if (r->path == path && r->page == page) found = r;
            if (!found) break;
            const bool current = IsKnown(stamp) && found->stamp == stamp && found->denominator <= denominator;
            if (found->state == State::HeaderKnown && current)
            {
                m_changed.wait(&m_mutex); // being decoded at a size that will do
                continue;
            }
            if ((found->state == State::Reduced || found->state == State::Full) && current)
            {
                const Result out{found->image, found->denominator, QString()};
                if (keep)
                {
                    m_requests.removeOne(found);
                    found->bytes = 0;
                    ReplaceShownLocked(found);
                }
                return out;
            }
            // Not started, failed, changed on disk since or too coarse: decoded here instead.
            DropLocked(found);
            break;
        }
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
    ReplaceShownLocked(shown);
    return out;
}

void CImageLoader::Prefetch(const QStringList& paths, QSize view, int viewMode)
{
    QMutexLocker lock(&m_mutex);
    if (m_bShutDown) return;
    QStringList wanted;
    for (const QString& p : paths)
        if (!p.isEmpty() && !wanted.contains(p) && wanted.size() < kMaxPrefetch) wanted << p;
    QList<RequestPtr> keep;
    for (const QString& path : wanted)
    {
        RequestPtr have;
        for (const RequestPtr& r : m_requests)
            if (r->path == path && r->page == 1) have = r;
        if (!have && m_nBudget > 0 && !(m_shown && m_shown->path == path && m_shown->page == 1))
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
}

void CImageLoader::Prepare(const RequestPtr& request, QSize view, int viewMode)
{
    if (request->dropped) return;
    CImageFile file;
    file.SetCancel(&request->dropped);
    const bool opened = file.Open(request->path, nullptr);
    const FileStamp stamp = file.Stamp();
    QImageReader none;
    QImageReader* const own = opened ? file.Reader() : nullptr;
    QImageReader& reader = own ? *own : none;
    const QSize stored = opened ? reader.size() : QSize();
    QSize upright = stored;
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) upright.transpose();
    int zoom = 100;
    if (viewMode == 1) zoom = ZoomMath::BestFit(upright, view);
    else if (viewMode == 2) zoom = ZoomMath::FitToWindow(upright, view);
    // JPEG and camera raw decode reduced; anything else is decoded at full size first, and counted so.
    const int den = opened && CImageSource::DecodesReduced(reader.format()) ? CImageSource::DenominatorFor(zoom / 100.0) : 1;
    const qint64 pixels = qint64(stored.width()) * stored.height();
    const qint64 bytes = qint64(std::max(1, stored.width() / den)) * std::max(1, stored.height() / den) * 4;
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
        request->bytes = bytes;
        request->state = State::HeaderKnown;
    }
    ReduceBy(reader, den);
    const QImage image = ColourProfile::ToDisplay(reader.read());
    ++m_nDecodes;
    QMutexLocker lock(&m_mutex);
    if (request->dropped || image.isNull())
    {
        request->state = State::Failed;
        request->bytes = 0;
    }
    else
    {
        request->image = image;
        request->bytes = image.sizeInBytes();
        request->state = den > 1 ? State::Reduced : State::Full;
    }
    m_changed.wakeAll();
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
    for (const RequestPtr& r : m_requests)
        if (r->path == path) return r->state;
    if (m_shown && m_shown->path == path) return m_shown->state;
    return State::Failed;
}

void CImageLoader::Clear()
{
    QMutexLocker lock(&m_mutex);
    while (!m_requests.isEmpty()) DropLocked(m_requests.last());
    m_shown.reset();
    m_changed.wakeAll();
}

bool CImageLoader::WaitForIdle(int msecs) { return m_pool.waitForDone(msecs); }

void CImageLoader::Shutdown()
{
    {
        QMutexLocker lock(&m_mutex);
        m_bShutDown = true;
    }
    Clear();
    m_pool.clear();
    m_pool.waitForDone();
}
