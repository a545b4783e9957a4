/*
 * Measures what an embedded colour profile adds to opening a 24 MP JPEG. It makes a Display P3
 * copy and a copy with a LUT profile spliced in, each only once. It then times the plain, tagged
 * and LUT files through the image source at a fitted scale and at full scale. Each figure is the
 * best of three fresh decodes, and 0 marks a failed open.
 */
#include "ColourBench.h"

#include "../tests/ProfileFixtures.h"

#include "imagecontrol/ImageLoader.h"
#include "imagecontrol/ImageSource.h"

#include <QColorSpace>
#include <QElapsedTimer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>

namespace
{
// Best of three: open the file and decode it for `scale`, as the image control does.
double OpenAtScale(const QString& path, double scale)
{
    double best = 1e12;
    for (int i = 0; i < 3; ++i)
    {
        CImageLoader::Instance().Clear(); // the image on show would be reused
        QElapsedTimer t;
        t.start();
        CImageSource source;
        QString error;
        // Any failure ends the measurement with 0, which the caller prints as a zero ratio instead
        // of dividing by it.
        if (!source.Open(path, 1, &error) || source.ImageForScale(scale, nullptr, &error).isNull())
        {
            std::fprintf(stderr, "colour: %s: %s\n", qPrintable(path), qPrintable(error));
            return 0;
        }
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}
} // namespace

void BenchColour(const QString& work, const QString& jpeg24mp)
{
    // The same pixels, tagged Display P3, so only the profile differs.
    const QString tagged = work + "/photo24mp-p3.jpg";
    if (!QFile::exists(tagged))
    {
        QImage image = QImageReader(jpeg24mp).read();
        image.setColorSpace(QColorSpace::DisplayP3);
        QImageWriter writer(tagged, "jpeg");
        writer.setQuality(85);
        if (!writer.write(image)) std::fprintf(stderr, "colour: cannot write %s\n", qPrintable(tagged));
    }
    // The same bytes with a LUT-based (A2B0) profile spliced in after the start marker.
    const QString lut = work + "/photo24mp-lut.jpg";
    if (!QFile::exists(lut))
    {
        QFile in(jpeg24mp), out(lut);
        const QByteArray icc = SwappingProfile(3);
        if (!icc.isEmpty() && in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
        {
            const QByteArray bytes = in.readAll();
            QByteArray app2("\xFF\xE2\0\0ICC_PROFILE\0\x01\x01", 18);
            // The length field counts itself (2), the 14 bytes of identifier and sequence numbers,
            // and the profile: a 1000-byte profile gives 1016, stored as the bytes 3 and 248.
            const int length = 2 + 14 + int(icc.size());
            app2[2] = char(length >> 8), app2[3] = char(length & 0xFF);
            // bytes.left(2) is the start marker, so the new segment sits right after it, ahead of
            // every segment the file already had.
            out.write(bytes.left(2) + app2 + icc + bytes.mid(2));
        }
    }
    std::printf("colour profile, 24 MP JPEG, open + decode, best of 3:\n");
    for (const double scale : {0.25, 1.0})
    {
        const double plain = OpenAtScale(jpeg24mp, scale);
        const double p3 = OpenAtScale(tagged, scale);
        // With no LUT copy (an empty profile, or a file that would not open) this column shows 0
        // and so does its ratio.
        const double table = QFile::exists(lut) ? OpenAtScale(lut, scale) : 0;
        std::printf("  %-8s no profile %7.1f ms   Display P3 %7.1f ms (%.2fx)   LUT profile %7.1f ms (%.2fx)\n",
                    scale < 1 ? "fitted" : "100 %", plain, p3, plain > 0 ? p3 / plain : 0.0, table, plain > 0 ? table / plain : 0.0);
    }
}
