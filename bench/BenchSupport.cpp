/*
 * Shared helpers for the benchmarks: a seeded photo-like fixture, a timed run of the djpeg tool,
 * and the best time of the control's fitted open through to its first paint, all read through Ms
 * in milliseconds.
 */
#include "BenchSupport.h"

#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageLoader.h"

#include <QProcess>
#include <QRandomGenerator>

QImage PhotoLike(int w, int h, quint32 seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y)
    {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
        {
            // Noise of 0..31 is added to every channel, and the same seed always gives the same
            // pixels, so fixtures repeat between runs.
            const int n = int(rng.generate() & 31);
            line[x] = qRgb((x * 255 / w + n) & 255, (y * 255 / h + n) & 255, ((x + y) / 8 + n) & 255);
        }
    }
    return img;
}

double Djpeg(const QString& file, const QStringList& args)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start("djpeg", QStringList(args) << "-outfile" << "/dev/null" << file);
    p.waitForFinished(-1);
    return p.exitCode() == 0 ? Ms(t) : -1;
}

double BestFittedOpenMs(CVevivedUdi& control, const QString& file, int rounds)
{
    double best = 1e9;
    for (int round = 0; round < rounds; ++round)
    {
        CImageLoader::Instance().Clear(); // else the image on show is reused
        QElapsedTimer t;
        t.start();
        // Updates stay off while the image loads and fits, so no paint falls in between; the grab
        // below forces the one paint that ends the timing.
        control.setUpdatesEnabled(false);
        control.LoadImage(file);
        control.BestFit();
        control.setUpdatesEnabled(true);
        control.viewport()->grab(); // first paint
        best = std::min(best, Ms(t));
    }
    return best;
}
