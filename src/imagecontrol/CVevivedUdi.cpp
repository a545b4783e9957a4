/*
 * Shows one page or animation frame of an image file in a scroll area, at a zoom and a user
 * rotation in quarter turns, and prints, copies or saves that shown image. LoadImage and SetPage
 * open pixels through m_source, and paintEvent asks it for a decoded image sized for the zoom,
 * either at once or from the loader's worker. When the worker is still decoding, a notice posted
 * back to this thread repaints the viewport or reruns CheckPixels. The fit mode, zoom and rotation
 * feed DisplaySize, which drives the scroll bar ranges, the centring offsets and the key of the
 * cached reduced image.
 */
#include "imagecontrol/CVevivedUdi.h"

#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/ImageWriter.h"
#include "imagecontrol/ZoomMath.h"
#include "view/Printing.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPagedPaintDevice>
#include <QScrollBar>

namespace
{
// Maps the unrotated image of size `s` onto its turned frame at the origin; for one turn the
// rotated image spans x 0..height, so it is shifted right by the height.
QTransform Rotation(int turns, QSize s)
{
    QTransform t;
    switch (turns & 3)
    {
    case 1: t.translate(s.height(), 0); t.rotate(90); break;
    case 2: t.translate(s.width(), s.height()); t.rotate(180); break;
    case 3: t.translate(0, s.width()); t.rotate(270); break;
    default: break;
    }
    return t;
}

// Narrows to the short range for the short-typed getters, e.g. 40000 becomes 32767.
short ToShort(int v) { return short(std::clamp(v, -32768, 32767)); }
} // namespace

CVevivedUdi::CVevivedUdi(QWidget* parent) : QAbstractScrollArea(parent), m_clrBack(palette().color(QPalette::Dark))
{
    setFrameShape(QFrame::NoFrame);
    // paintEvent fills the whole viewport first, so no system background is needed under it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    m_animTimer.setSingleShot(true);
    connect(&m_animTimer, &QTimer::timeout, this, &CVevivedUdi::OnAnimationTimer);
}

bool CVevivedUdi::LoadImage(const QString& path)
{
    // Counted even when the open fails.
    ++m_nLoadCount;
    StopAnimation();
    DropCache();
    m_nTurns = 0;
    m_bDecodeFailed = false;
    m_bDecodePending = false;
    m_bAwaitingPixels = false;
    QString error;
    // A page chosen with SetPage before a load applies to this load only; later loads start at
    // page 1 again.
    const int page = m_nNextPage;
    m_nNextPage = 1;
    const bool ok = m_source.Open(path, page, &error);
    // The source stays closed on failure, so the scroll bars below collapse to an empty range.
    if (!ok)
    {
        ReportError(1, error.isEmpty() ? QStringLiteral("Unable to read the image.") : error);
        UpdateScrollBars();
        viewport()->update();
        return false;
    }
    m_strLastError.clear();
    if (m_nFitMode != FitNone) m_nZoom = FitZoom(); // a fitted control shows the new image fitted too
    // Only the first page of an animated file plays, and never in the preview.
    if (!m_bPreview && m_source.IsAnimation() && m_source.Page() == 1) StartAnimation();
    UpdateScrollBars();
    viewport()->update();
    return true;
}

// Codes in use here: 1 load, 2 page change, 3 decode.
void CVevivedUdi::ReportError(long code, const QString& text)
{
    m_strLastError = text;
    Q_EMIT Event1(code, text);
}

void CVevivedUdi::SetZoom(short zoom)
{
    m_nFitMode = FitNone;
    ApplyZoom(ZoomMath::Clamp(zoom), QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

void CVevivedUdi::ZoomAround(short zoom, QPoint anchor)
{
    m_nFitMode = FitNone;
    ApplyZoom(ZoomMath::Clamp(zoom), anchor);
}

// Worked example: view 500 wide, image 1000 wide, scroll 200, anchor x 250 gives x0 -200 and fx
// 0.45; at double zoom the image is 2000 wide and the scroll becomes 0.45*2000-250 = 650, which
// puts the same point back under x 250.
void CVevivedUdi::ApplyZoom(int zoom, QPointF anchor)
{
    // An unchanged zoom leaves the scroll position untouched.
    if (zoom == m_nZoom) return;
    // The image point under the anchor stays under it (when the image is larger than the view).
    const QSize vp = viewport()->size();
    const QSize before = DisplaySize();
    const double x0 = before.width() < vp.width() ? (vp.width() - before.width()) / 2.0 : -horizontalScrollBar()->value();
    const double y0 = before.height() < vp.height() ? (vp.height() - before.height()) / 2.0 : -verticalScrollBar()->value();
    // When the image is smaller than the view, x0 is its centring offset; an anchor outside the
    // image clamps to its edge, and a zero width falls back to the middle.
    const double fx = before.width() ? std::clamp((anchor.x() - x0) / before.width(), 0.0, 1.0) : 0.5;
    const double fy = before.height() ? std::clamp((anchor.y() - y0) / before.height(), 0.0, 1.0) : 0.5;
    m_nZoom = zoom;
    // The ranges must be widened for the new size first, or the scroll values set below would be
    // clamped to the old range.
    UpdateScrollBars();
    const QSize after = DisplaySize();
    horizontalScrollBar()->setValue(int(std::lround(fx * after.width() - anchor.x())));
    verticalScrollBar()->setValue(int(std::lround(fy * after.height() - anchor.y())));
    viewport()->update();
}

int CVevivedUdi::FitZoom() const
{
    // The whole area: a fitted image needs no scroll bars.
    const QSize image = ShownSize();
    // maximumViewportSize is the area with no scroll bars shown.
    const QSize view = maximumViewportSize();
    if (m_nFitMode == FitBest) return ZoomMath::BestFit(image, view);
    // Capped so the result still fits GetZoom's short.
    return std::min(32767, ZoomMath::FitToWindow(image, view));
}

void CVevivedUdi::Refit()
{
    // Runs after resizes and rotations; it does nothing unless a fit mode is active and an image
    // is open.
    if (m_nFitMode == FitNone || !m_source.IsOpen()) return;
    const int zoom = FitZoom();
    if (zoom == m_nZoom) return;
    DropCache();
    ApplyZoom(zoom, QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
    // Emitted only when the fit actually changed the zoom.
    Q_EMIT ZoomChanged(short(m_nZoom));
}

short CVevivedUdi::GetPageCount() const { return ToShort(m_source.IsOpen() ? m_source.PageCount() : 0); }
short CVevivedUdi::GetPage() const
{
    // A frame the user asked for counts as shown while it is read.
    if (m_anim.IsOpen()) return ToShort((m_nWaitFrame >= 0 && m_bWaitReports ? m_nWaitFrame : m_nAnimFrame) + 1);
    return ToShort(m_source.IsOpen() ? m_source.Page() : m_nNextPage);
}

void CVevivedUdi::SetPage(short page)
{
    if (!m_source.IsOpen())
    {
        // With no image open the page is only stored for the next LoadImage, at least 1.
        m_nNextPage = std::max<int>(1, page);
        return;
    }
    if (m_anim.IsOpen())
    {
        // A page of an animation is a frame: the playing stops on it.
        m_bPlaying = false;
        m_animTimer.stop();
        // Clamped to the frame count, e.g. page 0 shows the first frame; `true` makes an
        // unreadable frame get reported.
        ShowFrame(std::clamp<int>(page, 1, m_anim.FrameCount()) - 1, true);
        return;
    }
    QString error;
    DropCache();
    // Scroll bars are refreshed whether or not the page change worked, since pages may differ in
    // size.
    if (!m_source.SetPage(page, &error)) ReportError(2, error);
    UpdateScrollBars();
    viewport()->update();
}

QSize CVevivedUdi::ShownSize() const
{
    QSize s = m_source.IsOpen() ? m_source.UprightSize() : QSize(0, 0);
    // An odd turn count swaps the sides, e.g. 800x600 at one turn is 600x800.
    if (m_nTurns & 1) s.transpose();
    return s;
}

QSize CVevivedUdi::DisplaySize() const { return ZoomMath::Scaled(ShownSize(), m_nZoom); }

int CVevivedUdi::ImageWidth() const { return ShownSize().width(); }
int CVevivedUdi::ImageHeight() const { return ShownSize().height(); }
short CVevivedUdi::GetImageWidth() const { return ToShort(ImageWidth()); }
short CVevivedUdi::GetImageHeight() const { return ToShort(ImageHeight()); }
long CVevivedUdi::GetFileSize() const { return long(m_source.FileSize()); }

void CVevivedUdi::RotateLeft()
{
    if (!m_source.IsOpen()) return;
    // Adding 3 modulo 4 turns one step back, e.g. 0 becomes 3.
    m_nTurns = (m_nTurns + 3) & 3;
    DropCache();
    UpdateScrollBars();
    viewport()->update();
    Refit();
}

void CVevivedUdi::RotateRight()
{
    if (!m_source.IsOpen()) return;
    m_nTurns = (m_nTurns + 1) & 3;
    DropCache();
    UpdateScrollBars();
    viewport()->update();
    Refit();
}

bool CVevivedUdi::SetBackColor(short red, short green, short blue)
{
    // Each channel is clamped, e.g. 300 becomes 255; the result is always true.
    m_clrBack = QColor(std::clamp<int>(red, 0, 255), std::clamp<int>(green, 0, 255), std::clamp<int>(blue, 0, 255));
    viewport()->update();
    return true;
}

void CVevivedUdi::BestFit()
{
    if (!m_source.IsOpen()) return;
    m_nFitMode = FitBest;
    ApplyZoom(FitZoom(), QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

void CVevivedUdi::FitToWindow()
{
    if (!m_source.IsOpen()) return;
    m_nFitMode = FitWindow;
    ApplyZoom(FitZoom(), QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

// Zoom, fit mode and the last error stay as they were.
bool CVevivedUdi::ClearImage()
{
    StopAnimation();
    m_source.Close();
    DropCache();
    m_nTurns = 0;
    m_bDecodeFailed = false;
    m_bDecodePending = false;
    m_bAwaitingPixels = false;
    UpdateScrollBars();
    viewport()->update();
    return true;
}

QImage CVevivedUdi::ShownImage()
{
    if (!m_source.IsOpen()) return QImage();
    QString error;
    // Makes sure the animation frame the user asked for has been read before it is taken.
    FinishFrame();
    QImage full = m_anim.IsOpen() && !m_animImage.isNull() ? m_animImage : m_source.FullImage(&error);
    if (full.isNull())
    {
        m_strLastError = error;
        return full;
    }
    // QImage::transformed drops the translation and returns the whole rotated image, so no offset
    // is needed.
    return m_nTurns ? full.transformed(QTransform().rotate(90 * m_nTurns)) : full;
}

std::function<QImage(QString*)> CVevivedUdi::ShownImageJob()
{
    if (!m_source.IsOpen()) return {};
    // The turns are captured by value, so a later rotation does not change what the job returns.
    const int turns = m_nTurns;
    const auto upright = [turns](const QImage& full) {
        return turns && !full.isNull() ? full.transformed(QTransform().rotate(90 * turns)) : full;
    };
    FinishFrame();
    if (m_anim.IsOpen() && !m_animImage.isNull())
    {
        const QImage frame = upright(m_animImage);
        // An animation frame is already decoded, so the job only returns the rotated frame.
        return [frame](QString*) { return frame; };
    }
    std::function<QImage(QString*)> full = m_source.FullImageJob();
    // An empty function from the source means no job is possible, and so none is returned here.
    if (!full) return {};
    return [full, upright](QString* error) { return upright(full(error)); };
}

bool CVevivedUdi::PrintTo(QPagedPaintDevice* device, const QString& failure)
{
    const QImage image = ShownImage();
    if (image.isNull() || !device) return false;
    QPainter painter;
    if (!painter.begin(device))
    {
        m_strLastError = failure.isEmpty() ? QStringLiteral("The printer could not be started.") : failure;
        return false;
    }
    const QRect page = painter.viewport();
    // Fitted inside the printable area keeping the aspect ratio, then centred on it.
    const QSize fitted = image.size().scaled(page.size(), Qt::KeepAspectRatio);
    const QRect target(page.x() + (page.width() - fitted.width()) / 2, page.y() + (page.height() - fitted.height()) / 2,
                       fitted.width(), fitted.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    // The result reflects whether the painter could finish the page.
    return painter.end();
}

bool CVevivedUdi::PrintImage()
{
    if (!m_source.IsOpen()) return false;
    // Both the module lookup and the printing get m_strLastError to fill in with a failure reason.
    IPrintModule* printing = Printing::Module(&m_strLastError);
    return printing && printing->PrintOnDefault([this](QPagedPaintDevice* device, const QString& failure) { return PrintTo(device, failure); },
                                                &m_strLastError);
}

bool CVevivedUdi::Save(const QString& path, int code, int quality, QSize size)
{
    QImage image = ShownImage();
    if (image.isNull()) return false;
    // A default QSize is invalid and keeps the shown size; any valid size that differs scales the
    // image, ignoring aspect ratio.
    if (size.isValid() && size != image.size())
    {
        // Zero or negative sides are refused, and the pixel count is formed in 64 bits so that,
        // e.g., 50000x50000 cannot overflow int.
        if (size.isEmpty() || qint64(size.width()) * size.height() > ImageLimits::kMaxImagePixels) return false;
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QString error;
    const bool ok = WriteImageFile(image, path, code, quality, &error);
    if (!ok) m_strLastError = error;
    return ok;
}

bool CVevivedUdi::SaveImage(const QString& path, short format)
{
    // The default JPEG quality is passed whatever the format.
    return Save(path, format, kDefaultSaveJpegQuality, QSize());
}
bool CVevivedUdi::SaveJpeg(const QString& path, short quality) { return Save(path, SaveJpg, quality, QSize()); }
bool CVevivedUdi::SaveImageSized(const QString& path, short format, int width, int height)
{
    return Save(path, format, kDefaultSaveJpegQuality, QSize(width, height));
}
bool CVevivedUdi::SaveJpegSized(const QString& path, short quality, int width, int height)
{
    return Save(path, SaveJpg, quality, QSize(width, height));
}

bool CVevivedUdi::CopyToClipboard()
{
    const QImage image = ShownImage();
    if (image.isNull()) return false;
    QGuiApplication::clipboard()->setImage(image);
    return true;
}

bool CVevivedUdi::ApplyPreviewSetting(long value)
{
    // Zero means preview, which turns both scroll bars off.
    m_bPreview = value == 0;
    if (m_bPreview)
    {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    return true;
}

QString CVevivedUdi::CacheKey(int denominator) const
{
    // Joins zoom, turns, reduction denominator and page, e.g. "50/1/2/3"; it does not name the
    // file, so loads drop the cache instead.
    return QStringLiteral("%1/%2/%3/%4").arg(m_nZoom).arg(m_nTurns).arg(denominator).arg(GetPage());
}

void CVevivedUdi::DropCache()
{
    m_cache = QImage();
    m_cacheKey.clear();
}

void CVevivedUdi::UpdateScrollBars()
{
    const QSize d = DisplaySize();
    const QSize v = viewport()->size();
    // The range is 0 whenever the displayed image fits on that axis.
    horizontalScrollBar()->setRange(0, std::max(0, d.width() - v.width()));
    verticalScrollBar()->setRange(0, std::max(0, d.height() - v.height()));
    horizontalScrollBar()->setPageStep(v.width());
    verticalScrollBar()->setPageStep(v.height());
    // One line step is a twentieth of the view, and at least one pixel.
    horizontalScrollBar()->setSingleStep(std::max(1, v.width() / 20));
    verticalScrollBar()->setSingleStep(std::max(1, v.height() / 20));
}

void CVevivedUdi::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Ranges are updated before refitting because Refit returns early when the fitted zoom is
    // unchanged.
    UpdateScrollBars();
    Refit();
}

void CVevivedUdi::wheelEvent(QWheelEvent* event)
{
    const bool zoom = event->modifiers() & Qt::ControlModifier;
    // With an image open, the plain wheel only scrolls while there is something to scroll;
    // otherwise it steps.
    const bool nothingToScroll = horizontalScrollBar()->maximum() == 0 && verticalScrollBar()->maximum() == 0;
    if (!m_source.IsOpen() || (!zoom && !nothingToScroll))
    {
        // The partial-notch sum restarts whenever the wheel scrolls normally.
        m_nWheelDelta = 0;
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Whole notches only: a touchpad's small deltas add up to one.
    m_nWheelDelta += event->angleDelta().y() ? event->angleDelta().y() : event->angleDelta().x();
    // Integer division truncates toward zero: -130 gives -1 step and keeps -10 for the next event.
    const int steps = m_nWheelDelta / QWheelEvent::DefaultDeltasPerStep;
    m_nWheelDelta -= steps * QWheelEvent::DefaultDeltasPerStep;
    event->accept();
    if (!steps) return;
    if (zoom) Q_EMIT WheelZoom(steps, event->position().toPoint());
    else Q_EMIT WheelStep(steps);
}

// Nothing is blitted: paintEvent places the image from the scroll bar values itself.
void CVevivedUdi::scrollContentsBy(int, int) { viewport()->update(); }

void CVevivedUdi::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), m_clrBack);
    m_bPaintedImage = false;
    if (!m_source.IsOpen() && m_strLastError.isEmpty()) PaintEmptyHint(painter);
    // A failed decode stops further paints here, so the error is reported once and not on every
    // paint.
    if (!m_source.IsOpen() || m_bDecodeFailed) return;
    const QSize shown = DisplaySize();
    const QSize vp = viewport()->size();
    // Centred along an axis where the image is smaller than the view, else offset by the scroll
    // value, the same rule as in ApplyZoom.
    const int x0 = shown.width() < vp.width() ? (vp.width() - shown.width()) / 2 : -horizontalScrollBar()->value();
    const int y0 = shown.height() < vp.height() ? (vp.height() - shown.height()) / 2 : -verticalScrollBar()->value();
    const double scale = m_nZoom / 100.0;
    int den = 1;
    QString error;
    const bool frame = m_anim.IsOpen() && !m_animImage.isNull();
    bool pending = false;
    // Order of choice: the current animation frame, the worker's ready-or-pending image, or a
    // decode right here; while RequestPixels waits, the worker's notice reruns CheckPixels instead
    // of only repainting.
    const QImage& image = frame               ? m_animImage
                          : m_bDecodeOnWorker ? m_source.ImageSoon(scale, &den, &pending, &error,
                                                                   m_bAwaitingPixels ? ArrivalNotice() : RepaintNotice())
                                              : m_source.ImageForScale(scale, &den, &error);
    m_bDecodePending = pending;
    // This paint took what RequestPixels waits for: it is told after the paint.
    if (!pending && m_bAwaitingPixels) ArrivalNotice()();
    if (image.isNull() && pending) return; // nothing to show yet: painted again when it comes
    if (image.isNull())
    {
        m_bDecodeFailed = true;
        ReportError(3, error.isEmpty() ? QStringLiteral("Unable to decode the image.") : error);
        return;
    }
    // Display pixels per decoded pixel (the decoded image may be reduced).
    double effective = scale * m_source.UprightSize().width() / std::max(1, image.width());
    // Scaled for this zoom already (within a pixel): drawn as it is.
    if (std::abs(effective - 1.0) * std::max(image.width(), image.height()) < 1.0) effective = 1.0;
    if (effective < 1.0)
    {
        // Reduced: scale once, smoothly, and keep the result until zoom or rotation change.
        const QString key = CacheKey(den);
        // The cache is rebuilt only when the key changes or after DropCache; rotation happens
        // before scaling so the result matches the displayed size exactly.
        if (key != m_cacheKey || m_cache.isNull())
        {
            const QImage rotated = m_nTurns ? image.transformed(QTransform().rotate(90 * m_nTurns)) : image;
            m_cache = rotated.scaled(std::max(1, shown.width()), std::max(1, shown.height()), Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
            m_cacheKey = key;
        }
        painter.drawImage(x0, y0, m_cache);
        m_bPaintedImage = true;
        return;
    }
    // Enlarged or actual size: draw only what is visible; crisp pixels at high zoom.
    QTransform t;
    t.translate(x0, y0);
    t.scale(effective, effective);
    // Applied right to left: the image is rotated first in its own pixels, then scaled, then
    // offset into the viewport.
    t = Rotation(m_nTurns, image.size()) * t;
    bool invertible = false;
    const QTransform inv = t.inverted(&invertible);
    if (!invertible) return;
    // The viewport is mapped back into image pixels and padded by one so partly visible pixels at
    // the edges are drawn, then clipped to the image.
    const QRect visible = inv.mapRect(QRectF(viewport()->rect())).toAlignedRect().adjusted(-1, -1, 1, 1) & image.rect();
    if (visible.isEmpty()) return;
    painter.setTransform(t);
    // A coarse version shown while the rest decodes is smoothed, not blocky.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, effective < 2.0 || pending);
    painter.drawImage(visible.topLeft(), image, visible);
    m_bPaintedImage = true;
}

std::function<void()> CVevivedUdi::RepaintNotice()
{
    // Runs on the loader's worker: the paint is posted to this thread, and forgotten when the
    // control is gone by then.
    QPointer<QWidget> port = viewport();
    // QPointer is checked on the GUI thread inside the queued call, so a viewport destroyed
    // meanwhile is skipped.
    return [port] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [port] { if (port) port->update(); }, Qt::QueuedConnection);
    };
}

void CVevivedUdi::FinishDecoding()
{
    FinishFrame();
    // With nothing pending, or while an animation shows, there is nothing to wait for; only a
    // pending RequestPixels is settled.
    if (!m_bDecodePending || !m_source.IsOpen() || m_anim.IsOpen())
    {
        CheckPixels();
        return;
    }
    int den = 1;
    QString error;
    // Cleared first so the paints below do not take this decode as still outstanding.
    m_bDecodePending = false;
    // Waits for the worker, or decodes here.
    if (m_source.ImageForScale(m_nZoom / 100.0, &den, &error).isNull())
    {
        m_bDecodeFailed = true;
        ReportError(3, error.isEmpty() ? QStringLiteral("Unable to decode the image.") : error);
    }
    // The old cache may hold the coarse version, so it is rebuilt from the full pixels on the next
    // paint.
    DropCache();
    viewport()->update();
    // Paints at once instead of waiting for the event loop, so callers see the result when this
    // returns.
    if (isVisible() && updatesEnabled()) viewport()->repaint();
    CheckPixels();
}

void CVevivedUdi::RequestPixels()
{
    m_bAwaitingPixels = true;
    CheckPixels();
}

void CVevivedUdi::CheckPixels()
{
    // Reached either from RequestPixels or from a queued ArrivalNotice; without a request in
    // progress it does nothing.
    if (!m_bAwaitingPixels) return;
    // With no image, a failed decode or an animation there is nothing to fetch, so PixelsReady is
    // emitted straight away.
    if (m_source.IsOpen() && !m_bDecodeFailed && !m_anim.IsOpen())
    {
        int den = 1;
        bool pending = false;
        QString error;
        const QImage& image = m_bDecodeOnWorker ? m_source.ImageSoon(m_nZoom / 100.0, &den, &pending, &error, ArrivalNotice())
                                                : m_source.ImageForScale(m_nZoom / 100.0, &den, &error);
        m_bDecodePending = pending;
        DropCache();
        viewport()->update(); // a coarse version may be in
        // Still decoding: the ArrivalNotice passed above brings this method back once the worker
        // has more.
        if (pending) return;
        if (image.isNull())
        {
            m_bDecodeFailed = true;
            ReportError(3, error.isEmpty() ? QStringLiteral("Unable to decode the image.") : error);
        }
    }
    m_bAwaitingPixels = false;
    // Emitted once per request, after the flag is cleared.
    Q_EMIT PixelsReady();
}

std::function<void()> CVevivedUdi::ArrivalNotice()
{
    QPointer<CVevivedUdi> self = this;
    // Same queued pattern as RepaintNotice, guarding the control itself instead of its viewport.
    return [self] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [self] { if (self) self->CheckPixels(); }, Qt::QueuedConnection);
    };
}


void CVevivedUdi::SetEmptyHint(const QString& text)
{
    m_strEmptyHint = text;
    viewport()->update();
}

void CVevivedUdi::PaintEmptyHint(QPainter& painter)
{
    if (m_strEmptyHint.isEmpty()) return;
    // Quiet: a little lighter than the background, centred, never larger than the view.
    const QColor back = m_clrBack;
    // A dark background gets a lighter text and a light one a darker text; the 16-pixel margin
    // keeps wrapped text off the edges.
    painter.setPen(back.lightness() < 128 ? back.lighter(190) : back.darker(150));
    const QRect box = viewport()->rect().adjusted(16, 16, -16, -16);
    painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, m_strEmptyHint);
}

void CVevivedUdi::mousePressEvent(QMouseEvent* event)
{
    // Dragging starts only when there is a range to scroll on some axis.
    if (event->button() == Qt::LeftButton &&
        (horizontalScrollBar()->maximum() > 0 || verticalScrollBar()->maximum() > 0))
    {
        m_bDragging = true;
        m_ptDrag = event->position().toPoint();
        viewport()->setCursor(Qt::ClosedHandCursor);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void CVevivedUdi::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging)
    {
        const QPoint p = event->position().toPoint();
        const QPoint d = p - m_ptDrag;
        m_ptDrag = p;
        // The scroll moves against the pointer's motion so the image follows the hand; the scroll
        // bars clamp at their ends.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void CVevivedUdi::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_bDragging)
    {
        m_bDragging = false;
        viewport()->unsetCursor();
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void CVevivedUdi::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only the button is reported, and the base class is not called.
    Q_EMIT Event3(short(event->button()));
}
