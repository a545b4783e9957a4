/*
 * Times decoders on generated files. Two metafile fixtures are opened through the image source at
 * three scales. Then a 24 MP PNG and a BMP of the same pixels are each decoded by the program's
 * own decoder on a raw file descriptor, beside Qt's reader. Metafiles are rewritten on every run,
 * while the PNG and BMP are kept once made. Every timing goes through BestOf, so a printed 0 means
 * a run failed.
 */
#include "DecoderBench.h"

#include "../tests/MetafileFixtures.h"
#include "imagecontrol/ImageLoader.h"
#include "imagecontrol/ImageSource.h"
#include "imagecontrol/BmpDecode.h"
#include "imagecontrol/PngDecode.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Best of `runs` calls of f in milliseconds; the first call that returns false stops it with 0, so
// a failure never shows as a time.
template <typename F> double BestOf(int runs, F&& f)
{
    double best = 1e12;
    for (int i = 0; i < runs; ++i)
    {
        QElapsedTimer t;
        t.start();
        if (!f()) return 0;
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

// Opens the file and has it decoded for `scale`, as the image control does.
double OpenAtScale(const QString& path, double scale)
{
    return BestOf(3,
                  [&]
                  {
                      // Cleared each round, so the loader decodes the file again instead of
                      // handing back what the previous round made.
                      CImageLoader::Instance().Clear();
                      CImageSource source;
                      QString error;
                      if (!source.Open(path, 1, &error) ||
                          source.ImageForScale(scale, nullptr, &error).isNull())
                      {
                          std::fprintf(stderr, "decoders: %s: %s\n", qPrintable(path), qPrintable(error));
                          return false;
                      }
                      return true;
                  });
}

void Save(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // If the file cannot be opened it stays unwritten, and the later open reports its error and is
    // timed as 0.
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}
} // namespace

void BenchDecoders(const QString& work)
{
    std::printf("metafiles, open + draw, best of 3:\n");
    Save(work + "/drawing.wmf", DrawingWmf());
    Save(work + "/drawing.emf", DrawingEmf());
    for (const char* name : {"drawing.wmf", "drawing.emf"})
        std::printf("  %-12s fitted (0.5) %6.2f ms   100 %% %6.2f ms   400 %% %6.2f ms\n", name,
                    OpenAtScale(work + "/" + name, 0.5), OpenAtScale(work + "/" + name, 1.0),
                    OpenAtScale(work + "/" + name, 4.0));

    const QString png = work + "/photo24mp.png";
    if (!QFile::exists(png))
    {
        // A photo-like 24 MP picture: smooth gradients with fine noise, as a camera's PNG export.
        QImage image(6000, 4000, QImage::Format_RGB32);
        quint32 v = 7;
        for (int y = 0; y < image.height(); ++y)
        {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
            {
                v = v * 1664525u + 1013904223u;
                // v advances once per pixel and its top three bits give noise n of 0..7, so x / 24
                // steps the red gradient from 0 to 249 across 6000 columns.
                const int n = int(v >> 29);
                row[x] = qRgb((x / 24 + n) & 255, (y / 16 + n) & 255, ((x + y) / 40 + n) & 255);
            }
        }
        QImageWriter writer(png, "png");
        if (!writer.write(image)) std::fprintf(stderr, "decoders: cannot write %s\n", qPrintable(png));
    }
    std::printf("PNG 24 MP, decode alone, best of 3 (same file, same run):\n");
    // Qt's full decode is timed once and serves as the peer for both scales below.
    const double qt = BestOf(3, [&] { return !QImageReader(png, "png").read().isNull(); });
    for (const int den : {1, 4})
    {
        const double ours =
            BestOf(3,
                   [&]
                   {
                       // The descriptor is opened and closed inside the timed call, so each run
                       // pays for the open, just as Qt's reader does.
                       const int fd = ::open(QFile::encodeName(png).constData(), O_RDONLY | O_CLOEXEC);
                       QImage image;
                       const bool ok =
                           fd >= 0 && PngDecode::Decode(fd, QFileInfo(png).size(), den, nullptr, &image,
                                                        nullptr) == PngDecode::Outcome::Decoded;
                       if (fd >= 0) ::close(fd);
                       return ok;
                   });
        // The ratio is our time over Qt's: under 1 means ours is quicker, and it reads 0 when
        // either side failed.
        std::printf("  libpng 1/%d %7.1f ms   Qt's reader (full) %7.1f ms   ratio %.2fx\n", den, ours, qt,
                    qt > 0 ? ours / qt : 0.0);
    }
    // The same pixels as a 24-bit BMP.
    std::printf("BMP 24 MP, decode alone, best of 3 (same file, same run):\n");
    for (const auto& [name, format] : {std::pair{"photo24mp.bmp", QImage::Format_RGB888}})
    {
        const QString bmp = work + "/" + name;
        if (!QFile::exists(bmp))
        {
            QImageWriter writer(bmp, "bmp");
            // Loaded again from the PNG and converted to RGB888, so the BMP is written at 24 bits
            // a pixel.
            if (!writer.write(QImage(png).convertToFormat(format))) std::fprintf(stderr, "decoders: cannot write %s\n", qPrintable(bmp));
        }
        const double qtBmp = BestOf(3, [&] { return !QImageReader(bmp, "bmp").read().isNull(); });
        const double ourBmp = BestOf(3, [&] {
            const int fd = ::open(QFile::encodeName(bmp).constData(), O_RDONLY | O_CLOEXEC);
            QImage image;
            const bool ok = fd >= 0 && BmpDecode::Decode(fd, QFileInfo(bmp).size(), nullptr, &image, nullptr) == BmpDecode::Outcome::Decoded;
            if (fd >= 0) ::close(fd);
            return ok;
        });
        std::printf("  %-18s ours %7.1f ms   Qt's reader %7.1f ms   ratio %.2fx\n", name, ourBmp, qtBmp, qtBmp > 0 ? ourBmp / qtBmp : 0.0);
    }
    // Through the image source, as the program opens it, at full size and at the fitted 0.25.
    std::printf("  open at 100 %% through the program %7.1f ms, fitted (0.25) %7.1f ms\n",
                OpenAtScale(png, 1.0), OpenAtScale(png, 0.25));
}
