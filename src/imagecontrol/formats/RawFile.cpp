#include "imagecontrol/formats/RawFile.h"

#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/formats/RawStream.h"

#include <libraw/libraw.h>

#include <memory>

QString OpenRaw(LibRaw& raw, CRawStream& stream, RawHeader* header)
{
    if (raw.open_datastream(&stream) != LIBRAW_SUCCESS)
        return QStringLiteral("The camera raw file is damaged or of a camera LibRaw does not know.");
    const libraw_image_sizes_t& s = raw.imgdata.sizes;
    const qint64 sensor = qint64(s.raw_width) * s.raw_height, shown = qint64(s.width) * s.height;
    if (s.width == 0 || s.height == 0 || sensor == 0) return QStringLiteral("The image declares no pixels.");
    if (sensor > ImageLimits::kMaxImagePixels || shown > ImageLimits::kMaxImagePixels)
        return QStringLiteral("The image is too large.");
    const bool turned = s.flip == 5 || s.flip == 6;
    header->flip = s.flip;
    header->width = turned ? s.height : s.width;
    header->height = turned ? s.width : s.height;
    const libraw_thumbnail_t& t = raw.imgdata.thumbnail;
    // Its format is known only once it is unpacked.
    if (t.tlength > 0 && t.twidth > 0 && t.theight > 0)
    {
        header->previewWidth = turned ? t.theight : t.twidth;
        header->previewHeight = turned ? t.twidth : t.theight;
    }
    return QString();
}

QString ReadRawHeader(const CByteSource& source, RawHeader* header)
{
    // LibRaw's object is large and slow to make: one per thread serves every header read there.
    thread_local std::unique_ptr<LibRaw> raw =
        std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    CRawStream stream(source);
    const QString problem = OpenRaw(*raw, stream, header);
    raw->recycle(); // lets go of the stream and of what it read
    return problem;
}
