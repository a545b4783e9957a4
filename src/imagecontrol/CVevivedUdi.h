// The image control: shows one image (a page of a file) at a zoom, rotated by quarter turns,
// scrollable when larger than the window and centred when smaller; prints, copies to the
// clipboard and saves. Event 1 reports a load error, event 3 a double click.
#pragma once

#include "imagecontrol/AnimationFrames.h"
#include "imagecontrol/ImageSource.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QTimer>

class QPagedPaintDevice;

class CVevivedUdi : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit CVevivedUdi(QWidget* parent = nullptr);

    bool LoadImage(const QString& path);
    short GetZoom() const { return short(m_nZoom); }
    void SetZoom(short zoom);
    // Zooms keeping the image point under `anchor` (viewport pixels) where it is.
    void ZoomAround(short zoom, QPoint anchor);
    short GetPageCount() const;
    short GetPage() const;
    void SetPage(short page);
    short GetImageHeight() const;
    short GetImageWidth() const;
    int ImageHeight() const; // full range, for images beyond 32767 pixels
    int ImageWidth() const;
    long GetFileSize() const;
    qint64 FileSize64() const { return m_source.FileSize(); }
    short GetBitsPerPixel() const { return short(m_source.BitsPerPixel()); }
    void RotateLeft();
    void RotateRight();
    bool SetBackColor(short red, short green, short blue);
    void BestFit();
    bool ClearImage();
    bool PrintImage();
    bool SaveImage(const QString& path, short format);
    void FitToWindow();
    bool CopyToClipboard();
    bool SaveJpeg(const QString& path, short quality);
    bool SaveImageSized(const QString& path, short format, int width, int height);
    bool SaveJpegSized(const QString& path, short quality, int width, int height);
    bool ApplyPreviewSetting(long value);

    bool HasImage() const { return m_source.IsOpen(); }
    QString ImagePath() const { return m_source.Path(); } // the file shown, empty when none
    bool DecodeFailed() const { return m_bDecodeFailed; } // opened, but its pixels could not be decoded
    // Best Fit and Fit to Window last until the zoom is set otherwise: the image is fitted
    // again whenever the control is resized or the image rotated.
    enum FitMode { FitNone, FitBest, FitWindow };
    FitMode GetFitMode() const { return m_nFitMode; }
    int LoadCount() const { return m_nLoadCount; } // LoadImage calls so far
    // An animated image plays at its own frame times (not in the preview); while paused,
    // SetPage steps through its frames.
    bool IsAnimated() const { return m_anim.IsOpen(); }
    bool IsPlaying() const { return m_bPlaying; }
    void SetPlaying(bool play);
    // Decodes for showing run on the loader's worker: a paint shows what is ready (a coarser
    // version, or nothing yet) and paints again when the rest arrives. Off: paints decode.
    void SetDecodeOnWorker(bool on)
    {
        m_bDecodeOnWorker = on;
        m_source.SetDecodeOnWorker(on);
    }
    // Whose image on show the loader keeps for this control (the face's or the preview's).
    void SetConsumer(CImageLoader::Consumer consumer) { m_source.SetConsumer(consumer); }
    bool IsDecodePending() const { return m_bDecodePending; }
    bool PaintedImage() const { return m_bPaintedImage; } // the last paint showed pixels of the image
    // Waits for the pixels being decoded for showing and paints them.
    void FinishDecoding();
    // Asks now, not at the next paint, for the pixels the zoom needs; PixelsReady follows once
    // they are in or failed to decode (at once when there is nothing to wait for).
    void RequestPixels();
    // Text shown while no image is loaded (the preview shows none).
    void SetEmptyHint(const QString& text);
    QString LastError() const { return m_strLastError; }
    int QuarterTurns() const { return m_nTurns; }
    const CImageSource& Source() const { return m_source; }
    // The image as shown (page, rotation) at full size.
    QImage ShownImage();
    // The same as a job for a worker thread (a slow full decode then leaves the window free);
    // null when no image is shown.
    std::function<QImage(QString*)> ShownImageJob();
    // Prints on a printer's (or PDF file's) device, fitted to the page; the print dialog path
    // uses it too. `failure` is the reason kept when the device cannot be started.
    bool PrintTo(QPagedPaintDevice* device, const QString& failure = QString());

Q_SIGNALS:
    void Event1(long code, const QString& text); // load error
    void Event3(short button);                   // double click
    void ZoomChanged(short zoom);                // the control fitted the image again by itself
    void WheelZoom(int steps, QPoint anchor);    // Ctrl+wheel: steps > 0 zoom in
    void WheelStep(int steps);                   // wheel with nothing to scroll: steps > 0 go back
    void PixelsReady();                          // what RequestPixels asked for is in (or failed)

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QSize ShownSize() const; // upright size after the user's rotation
    QSize DisplaySize() const;
    void UpdateScrollBars();
    void ApplyZoom(int zoom, QPointF anchor);
    int FitZoom() const;
    void Refit();
    void PaintEmptyHint(QPainter& painter);
    void StartAnimation();
    void StopAnimation();
    // Shows frame `index` when it has been read, else once it is; `report`: a frame that
    // cannot be read is reported (a page the user asked for).
    void ShowFrame(int index, bool report);
    void OnAnimationTimer();
    void OnFrameArrived();
    // Shows the frame the user asked for, waiting for it to be read.
    void FinishFrame();
    void DropCache();
    QString CacheKey(int denominator) const;
    bool Save(const QString& path, int code, int quality, QSize size);
    void ReportError(long code, const QString& text);
    std::function<void()> RepaintNotice();
    // Runs on the loader's worker: the control looks again on its own thread.
    std::function<void()> ArrivalNotice();
    void CheckPixels();

    CImageSource m_source;
    int m_nZoom = 100;
    int m_nTurns = 0; // quarter turns clockwise
    int m_nNextPage = 1; // page the next load opens
    QColor m_clrBack;
    bool m_bPreview = false;
    QString m_strLastError;
    bool m_bDecodeFailed = false;
    bool m_bDecodeOnWorker = false;
    bool m_bDecodePending = false; // the last paint showed less than it wanted
    bool m_bAwaitingPixels = false; // RequestPixels is waiting for the loader
    bool m_bPaintedImage = false;
    QImage m_cache; // the shown image scaled for the current zoom (when reduced)
    QString m_cacheKey;
    FitMode m_nFitMode = FitNone;
    int m_nLoadCount = 0;
    int m_nWheelDelta = 0;
    QString m_strEmptyHint;
    CAnimationFrames m_anim;
    QTimer m_animTimer;
    QImage m_animImage; // the frame shown
    int m_nAnimFrame = 0;
    int m_nAnimDelay = 100;
    bool m_bPlaying = false;
    int m_nWaitFrame = -1; // the frame to show once it has been read
    bool m_bWaitReports = false;
    QPoint m_ptDrag;
    bool m_bDragging = false;
};
