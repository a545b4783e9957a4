// One image file opened for showing: its header, its pages, and its pixels decoded at the
// resolution the display needs (JPEG is decoded at 1/2, 1/4 or 1/8 when shown reduced).
#pragma once

#include "imagecontrol/HeaderProbe.h"
#include "imagecontrol/ImageFile.h"
#include "imagecontrol/ImageLoader.h"

#include <QImage>

#include <functional>
#include <QString>

class CImageSource
{
public:
    // Opens a file at a page (1 = first; a page beyond the last shows the last). Formats
    // without reduced decoding are decoded at once, so a broken file fails here, unless the
    // pixels come from the loader's workers (SetDecodeOnWorker): then only the header is read.
    bool Open(const QString& path, int page, QString* error);
    // Pixels asked through ImageSoon decode on the loader's workers, for every format.
    void SetDecodeOnWorker(bool on) { m_bOnWorker = on; }
    // Whose image on show the loader keeps for this source.
    void SetConsumer(CImageLoader::Consumer consumer) { m_consumer = consumer; }
    // Once *cancel is set, a decode of this source in progress stops at its next read.
    void SetCancel(const std::atomic<bool>* cancel)
    {
        m_pCancel = cancel;
        m_file->SetCancel(cancel);
    }
    void Close();
    bool IsOpen() const { return !m_strPath.isEmpty(); }

    QString Path() const { return m_strPath; }
    int PageCount() const { return m_nPages; }
    int Page() const { return m_nPage; }
    bool SetPage(int page, QString* error);
    QSize UprightSize() const { return m_size; }
    // True when the pages are the frames of an animation (GIF, WebP) rather than pages.
    bool IsAnimation() const { return m_bAnimation; }
    // The very file opened, for reading on another thread; null when nothing is open.
    std::shared_ptr<const SharedOpen> Shared();
    int BitsPerPixel() const { return m_nBitsPerPixel; }
    qint64 FileSize() const { return m_nFileSize; }
    RawFormat Format() const { return m_header.format; }

    // Pixels for showing at `scale` display pixels per image pixel; *denominator tells the
    // reduction of the returned image (1 = full size). Null when decoding failed.
    const QImage& ImageForScale(double scale, int* denominator, QString* error = nullptr);
    // The same without decoding on this thread: the sharpest pixels ready now, which may be
    // coarser than `scale` needs, or null while nothing is ready. When they are coarser, the
    // wanted ones are asked of the loader's worker (a large image at full size first at 1/8), *pending is
    // set and `ready` runs on the worker once more is decoded. A failed decode returns null
    // with *pending false.
    const QImage& ImageSoon(double scale, int* denominator, bool* pending, QString* error, std::function<void()> ready);
    // Full-size upright pixels (for saving, printing, the clipboard).
    QImage FullImage(QString* error = nullptr);
    // The same as a job that may run on any thread, from the very file this source opened:
    // what is decoded at full size already, else a decode through the loader. Null when nothing
    // is open.
    std::function<QImage(QString*)> FullImageJob();
    // The smallest JPEG reduction that still gives at least `scale` of the full size.
    static int DenominatorFor(double scale);
    // Formats whose reader decodes less when asked for a reduced size (JPEG at 1/2, 1/4, 1/8;
    // camera raw from its embedded preview or at half size; PNG row by row into the reduced
    // size, so a fitted large PNG never holds its full pixels).
    static bool DecodesReduced(const QByteArray& format) { return format == "jpeg" || format == "raw" || format == "png"; }
    // Formats whose reduced decode costs a fraction of the full one (a PNG reads every row).
    static bool ReducesCheaply(const QByteArray& format) { return format == "jpeg" || format == "raw"; }
    // Drawings, rendered at the size they are shown at rather than scaled.
    static bool IsDrawing(const QByteArray& format) { return format == "svg" || format == "wmf" || format == "emf"; }
    // Pages offered for a file whose pages or frames have this size (animations are capped).
    static int MaxPages(QSize canvas);

    // Above this many pixels a coarse version is decoded first, to show while the rest decodes.
    inline static constexpr qint64 kCoarseFirstPixels = qint64(4) << 20;

private:
    // Through the loader; `keep` makes the result the loader's image on show.
    bool Decode(int denominator, QString* error, bool keep = true);
    bool Accept(QImage image, int denominator, QString* error);

    QString m_strPath;
    // The checked file every decode reads; opened on a network mount's own thread when it is on one.
    std::shared_ptr<CImageFile> m_file = std::make_shared<CImageFile>();
    const std::atomic<bool>* m_pCancel = nullptr;
    std::shared_ptr<const SharedOpen> m_shared; // the same file, for the loader's workers
    bool m_bOnWorker = false;
    CImageLoader::Consumer m_consumer = CImageLoader::Consumer::Face;
    QByteArray m_format; // reader format name
    ImageHeader m_header;
    int m_nPages = 0;
    int m_nPage = 1;
    QSize m_size;
    int m_nBitsPerPixel = 0;
    qint64 m_nFileSize = 0;
    bool m_bReducible = false;
    bool m_bAnimation = false;
    QImage m_image;
    int m_nDenominator = 0; // reduction of m_image; 0 = nothing decoded
    // A drawing (SVG, WMF, EMF) is rendered at the size shown, so it stays sharp at every zoom: the size
    // to render at for `scale` (invalid when its own size will do), rendered here or on a worker.
    QSize RenderTarget(double scale) const;
public:
    // The size an image of upright size `upright` is scaled to for showing at `zoom` percent
    // below 100 when its format cannot decode reduced (the prefetch prepares the same size).
    static QSize ReducedSize(QSize upright, int zoom);
private:
    const QImage* RenderedForScale(double scale);
    const QImage* RenderSoon(double scale, bool* pending, const std::function<void()>& ready);
    QImage m_rendered;
    bool m_bRenderFailed = false;
};
