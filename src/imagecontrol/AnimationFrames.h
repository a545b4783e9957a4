// The frames of an animated image (GIF, WebP, ...) as they are shown one after another, each
// with its own time. Frames are read in order by one reader, as a movie player does, and kept
// while they fit in a memory budget, so a short loop is decoded once.
#pragma once

#include "imagecontrol/ImageFile.h"

#include <QImage>
#include <QString>
#include <QVector>

class CAnimationFrames
{
public:
    // True when the file is an animation of more than one frame.
    static bool IsAnimated(const QString& path);

    bool Open(const QString& path, QString* error = nullptr);
    void Close();
    bool IsOpen() const { return m_nCount > 0; }
    int FrameCount() const { return m_nCount; }
    // Frame `index` (0 = first) as shown, and how long it stays in milliseconds; null when
    // the frame cannot be read.
    QImage Frame(int index, int* delayMs, QString* error = nullptr);

    // Frames kept at most, in bytes.
    inline static constexpr qint64 kCacheBytes = 128LL << 20;
    // Browsers show frames of 0 to 10 ms for 100 ms; so do we.
    static int EffectiveDelay(int delayMs) { return delayMs <= 10 ? 100 : delayMs; }

private:
    bool Restart(QString* error);

    CImageFile m_file;
    QImageReader* m_reader = nullptr; // owned by m_file
    int m_nNext = 0; // index of the frame the reader reads next
    int m_nCount = 0;
    QVector<QImage> m_frames;
    QVector<int> m_delays;
    qint64 m_nCachedBytes = 0;
};
