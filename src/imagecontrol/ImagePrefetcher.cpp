/*
 * Prefetch rebuilds the entry list under the mutex: entries for paths still wanted stay, the rest
 * get their `dropped` flag set, and new paths get a file stamp and a decode task on a
 * single-worker pool. Take removes a path's entry, checks the file's stamp against the one taken
 * at prefetch, then waits for the future. Each task reads its entry's `dropped` flag before
 * opening the file and again before reading pixels, so a dropped task stops early.
 */
#include "imagecontrol/ImagePrefetcher.h"

#include "imagecontrol/ImageFile.h"
#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/ImageSource.h"
#include "imagecontrol/ZoomMath.h"

#include <QFuture>
#include <QImageReader>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

// One file being prefetched: the stamp is compared in Take to refuse a file rewritten since, and
// the flag is polled by its decode.
struct CImagePrefetcher::Entry
{
    QString path;
    FileStamp stamp;
    std::atomic<bool> dropped{false};
    QFuture<QPair<QImage, int>> future; // the image and its reduction
};

namespace
{
// One worker: prefetching must not take the machine from what the user does now.
QThreadPool* Pool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

// Opens the file and takes its upright size (width and height swapped for a 90° turn). Zoom is 100
// for actual size; otherwise it comes from the view mode. Only JPEG reads reduced: zoom 30 gives
// scale 0.3, denominator 2, so a 6000x4000 JPEG is read as 3000x2000. Any failure returns an empty
// pair, which Take treats as a miss.
QPair<QImage, int> DecodeFor(const QString& path, QSize view, int viewMode, const std::atomic<bool>& dropped)
{
    if (dropped) return {};
    CImageFile file;
    if (!file.Open(path, nullptr)) return {};
    QImageReader& reader = *file.Reader();
    QSize stored = reader.size();
    if (!stored.isValid() || qint64(stored.width()) * stored.height() > ImageLimits::kMaxImagePixels) return {};
    QSize upright = stored;
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) upright.transpose();
    int zoom = 100;
    if (viewMode == 1) zoom = ZoomMath::BestFit(upright, view);
    else if (viewMode == 2) zoom = ZoomMath::FitToWindow(upright, view);
    int den = 1;
    if (reader.format() == "jpeg")
    {
        den = CImageSource::DenominatorFor(zoom / 100.0);
        if (den > 1) reader.setScaledSize(QSize(std::max(1, stored.width() / den), std::max(1, stored.height() / den)));
    }
    if (dropped) return {};
    QImage image = reader.read();
    if (image.isNull()) return {};
    return {image, den};
}
} // namespace

CImagePrefetcher& CImagePrefetcher::Instance()
{
    static CImagePrefetcher instance;
    return instance;
}

void CImagePrefetcher::Prefetch(const QStringList& paths, QSize view, int viewMode)
{
    QMutexLocker lock(&m_mutex);
    QList<std::shared_ptr<Entry>> keep;
    for (const auto& e : m_entries)
    {
        if (paths.contains(e->path)) keep.append(e);
        else e->dropped = true; // a task not yet started returns at once
    }
    for (const QString& path : paths)
    {
        // Kept entries count toward the cap, so paths past the second held image are ignored.
        if (keep.size() >= kMaxImages) break;
        bool have = false;
        for (const auto& e : keep) have = have || e->path == path;
        FileStamp stamp;
        // A path already kept, or one whose stamp cannot be read, gets no task.
        if (have || !StampOfFile(path, &stamp)) continue;
        auto entry = std::make_shared<Entry>();
        entry->path = path;
        entry->stamp = stamp;
        const Entry* raw = entry.get();
        entry->future = QtConcurrent::run(Pool(), [path, view, viewMode, raw] { return DecodeFor(path, view, viewMode, raw->dropped); });
        keep.append(entry);
    }
    m_entries = keep;
}

bool CImagePrefetcher::Take(const QString& path, int maxDenominator, QImage* image, int* denominator)
{
    std::shared_ptr<Entry> entry;
    {
        QMutexLocker lock(&m_mutex);
        for (int i = 0; i < m_entries.size(); ++i)
            if (m_entries[i]->path == path)
            {
                entry = m_entries.takeAt(i);
                break;
            }
    }
    if (!entry) return false;
    FileStamp now;
    // The entry is already removed, so a stale or failed entry is consumed rather than retried.
    if (!StampOfFile(path, &now) || now != entry->stamp) return false;
    const QPair<QImage, int> result = entry->future.result(); // waits when still decoding
    // A larger denominator is coarser: a 1/4 image is refused when at most 1/2 is asked for.
    if (result.first.isNull() || result.second > maxDenominator) return false;
    *image = result.first;
    *denominator = result.second;
    return true;
}

QStringList CImagePrefetcher::Pending() const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const auto& e : m_entries) out << e->path;
    return out;
}

void CImagePrefetcher::Clear()
{
    QMutexLocker lock(&m_mutex);
    for (const auto& e : m_entries) e->dropped = true;
    m_entries.clear();
}
