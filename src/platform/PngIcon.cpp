/*
 * Builds QIcons from lists of PNG files through an icon engine that reads them with Qt's PNG
 * reader only. A process-wide image cache, filled by Preload and guarded by g_lock, lets Read and
 * the engine's size probe skip the disk. Otherwise each engine reads a file's header for its size,
 * then its pixels on first draw, and keeps one pixmap per file. Pick chooses the file for a
 * requested size, and pixmap shrinks that file when it is too large.
 */
#include "platform/PngIcon.h"

#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QPixmap>

#include <memory>

namespace
{
QImageReader* PngReader(const QString& file)
{
    auto* reader = new QImageReader(file, "png");
    reader->setAutoDetectImageFormat(false); // else every plugin is asked first
    return reader;
}

QMutex g_lock;
QHash<QString, QImage>& Preloaded()
{
    // A function-local static is built on first use, so Preload may run from any thread before any
    // icon exists; every access holds g_lock.
    static QHash<QString, QImage> images;
    return images;
}

class CPngIconEngine : public QIconEngine
{
  public:
    explicit CPngIconEngine(const QStringList& files) : m_files(files) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int index = Pick(size);
        if (index < 0) return QPixmap();
        QPixmap& cached = m_pixmaps[index];
        if (cached.isNull()) cached = QPixmap::fromImage(PngIcon::Read(m_files[index]));
        // Never scaled up: a file no larger than the request comes back at its own size, and a
        // larger one is shrunk keeping its aspect ratio.
        if (cached.isNull() || (cached.width() <= size.width() && cached.height() <= size.height())) return cached;
        return cached.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int index = Pick(size);
        if (index < 0) return QSize();
        const QSize own = Sizes()[index];
        // Same rule as pixmap(): its own size when it fits, else scaled down inside the request.
        return own.width() <= size.width() && own.height() <= size.height() ? own : own.scaled(size, Qt::KeepAspectRatio);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return Sizes(); }
    QIconEngine* clone() const override { return new CPngIconEngine(*this); }
    QString key() const override { return QStringLiteral("CPngIconEngine"); }

  private:
    // Each file's size, from its header (read once).
    const QList<QSize>& Sizes()
    {
        // Rebuilt only when the list length differs from the file count, which happens on first
        // use; a clone copies the sizes along with the files.
        if (m_sizes.size() != m_files.size())
        {
            m_sizes.clear();
            for (const QString& file : m_files)
            {
                QSize size;
                {
                    QMutexLocker lock(&g_lock);
                    const auto found = Preloaded().constFind(file);
                    if (found != Preloaded().constEnd()) size = found->size();
                }
                // A file that was not preloaded is probed by its header; one that cannot be read
                // gives an invalid size, which Pick skips.
                if (!size.isValid())
                {
                    std::unique_ptr<QImageReader> reader(PngReader(file));
                    size = reader->size();
                }
                m_sizes << size;
            }
        }
        return m_sizes;
    }
    // The smallest file whose area covers the size's, else the largest (as Qt's own icons pick).
    int Pick(const QSize& size)
    {
        const QList<QSize>& sizes = Sizes();
        const qint64 wanted = qint64(size.width()) * size.height();
        int best = -1;
        int largest = -1;
        for (int i = 0; i < sizes.size(); ++i)
        {
            if (!sizes[i].isValid()) continue;
            const qint64 area = qint64(sizes[i].width()) * sizes[i].height();
            if (largest < 0 || area > qint64(sizes[largest].width()) * sizes[largest].height()) largest = i;
            // Example: files of 16x16, 32x32 and 64x64 with a request of 24x24 (area 576) give
            // 32x32; a request of 100x100 matches none and gives the largest, 64x64.
            if (area >= wanted && (best < 0 || area < qint64(sizes[best].width()) * sizes[best].height())) best = i;
        }
        return best >= 0 ? best : largest;
    }

    QStringList m_files;
    QList<QSize> m_sizes;
    QHash<int, QPixmap> m_pixmaps;
};
} // namespace

namespace PngIcon
{
QIcon Make(const QStringList& files) { return QIcon(new CPngIconEngine(files)); }

void Preload(const QStringList& files)
{
    for (const QString& file : files)
    {
        std::unique_ptr<QImageReader> reader(PngReader(file));
        const QImage image = reader->read();
        if (image.isNull()) continue;
        QMutexLocker lock(&g_lock);
        Preloaded().insert(file, image);
    }
}
QImage Read(const QString& file)
{
    {
        QMutexLocker lock(&g_lock);
        const auto found = Preloaded().constFind(file);
        if (found != Preloaded().constEnd()) return *found;
    }
    std::unique_ptr<QImageReader> reader(PngReader(file));
    return reader->read();
}
} // namespace PngIcon
