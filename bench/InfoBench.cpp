/*
 * Compares reading an image's information fields with a fitted open of the same 24 MP JPEG. A copy
 * of the photo is tagged once through the exiv2 command-line tool. ImageInfo::Read is then timed
 * best of five, and a 0.25-scale open best of three, each open starting from a cleared loader.
 */
#include "InfoBench.h"

#include "imagecontrol/ImageInformation.h"
#include "imagecontrol/ImageLoader.h"
#include "imagecontrol/ImageSource.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace
{
double BestOf(int rounds, const std::function<bool()>& work)
{
    double best = 1e12;
    for (int i = 0; i < rounds; ++i)
    {
        QElapsedTimer t;
        t.start();
        // A failed round ends the measurement with 0; the printed ratio checks for that only on
        // the fitted side.
        if (!work()) return 0;
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}
} // namespace

void BenchInfo(const QString& work, const QString& jpeg24mp)
{
    // The same photo with a camera's EXIF, GPS and keywords, written by Exiv2's own tool.
    const QString camera = work + "/photo24mp-camera.jpg";
    if (!QFile::exists(camera) && QFile::copy(jpeg24mp, camera))
    {
        const QStringList sets = {"set Exif.Image.Make Canon", "set Exif.Image.Model Canon EOS 5D Mark IV",
                                  "set Exif.Photo.ExposureTime 1/250", "set Exif.Photo.FNumber 56/10",
                                  "set Exif.Photo.ISOSpeedRatings 200", "set Exif.Photo.FocalLength 35/1",
                                  "set Exif.Photo.DateTimeOriginal 2024:05:01 12:30:00",
                                  "set Exif.GPSInfo.GPSLatitude 48/1 51/1 2964/100", "set Exif.GPSInfo.GPSLatitudeRef N",
                                  "set Exif.GPSInfo.GPSLongitude 2/1 17/1 4033/100", "set Exif.GPSInfo.GPSLongitudeRef E",
                                  "add Iptc.Application2.Keywords paris"};
        QStringList args;
        // Each edit becomes its own -M argument pair, and the file name goes last.
        for (const QString& s : sets) args << "-M" << s;
        if (QProcess::execute("exiv2", args << camera) != 0) std::fprintf(stderr, "info: exiv2 could not write %s\n", qPrintable(camera));
    }
    const double info = BestOf(5, [&] { return ImageInfo::Read(camera).ok; });
    const double fitted = BestOf(3, [&] {
        CImageLoader::Instance().Clear();
        CImageSource source;
        QString error;
        return source.Open(camera, 1, &error) && !source.ImageForScale(0.25, nullptr, &error).isNull();
    });
    // Read once more, untimed, only to count the fields for the heading.
    const ImageInformation fields = ImageInfo::Read(camera);
    std::printf("image information, 24 MP camera JPEG (%d fields), best of 5:\n", int(fields.fields.size()));
    std::printf("  read %7.2f ms   fitted open %7.1f ms   ratio %.3fx\n", info, fitted, fitted > 0 ? info / fitted : 0.0);
}
