// Reads the boxes of a HEIF or AVIF file (ISO base media) that describe its primary image,
// without decoding: every declared size, offset and count is checked against the file.
#pragma once

#include "imagecontrol/ContainerWalk.h"

#include <QImageIOHandler>
#include <QRect>
#include <QString>

struct HeifLayout
{
    bool avif = false;       // AV1 coded (AVIF) rather than HEVC
    int width = 0;           // primary image as stored (before irot)
    int height = 0;
    int bitsPerChannel = 8;  // from pixi; 8 when absent
    int channels = 3;        // colour channels from pixi
    bool alpha = false;      // an alpha auxiliary image is present
    int rotation = 0;        // irot: quarter turns anti-clockwise
    bool mirrored = false;   // imir present
    int exifOrientation = 1; // of the EXIF data, if any
    QRect clean;             // clap: the clean aperture within the stored image; null when absent
    bool transformed() const { return rotation != 0 || mirrored; }
    // irot and imir describe the turn a camera's EXIF orientation repeats: the EXIF tag
    // counts only for a file that has neither.
    int orientation() const { return transformed() ? 1 : exifOrientation; }
    bool turned() const { return (rotation % 2 != 0) != (orientation() >= 5); }
    // The size shown: the clean aperture when there is one, turned upright.
    int shownWidth() const { return clean.isValid() ? clean.width() : width; }
    int shownHeight() const { return clean.isValid() ? clean.height() : height; }
    int uprightWidth() const { return turned() ? shownHeight() : shownWidth(); }
    int uprightHeight() const { return turned() ? shownWidth() : shownHeight(); }
};

// The clean aperture a clap box (its 32 bytes of fractions) cuts from a stored image of
// `width` x `height`: centred on the image's centre moved by the box's offsets. Null when the
// box describes nothing inside the image.
QRect CleanAperture(const uint8_t* clap, int width, int height);

// The orientation tag of a TIFF block (EXIF); 1 when absent or unreadable.
int HeifExifOrientation(const uint8_t* tiff, int64_t size);

// True when the first bytes are a HEIF/AVIF file type box with a brand libheif decodes.
bool IsHeifSignature(const uint8_t* head, int64_t size);
// Walks the file; on failure returns the reason for the user. `checkExtents` also checks
// every item location against the file (the container check; the probe skips it).
QString ReadHeifLayout(ContainerWalk::CWindowReader& r, HeifLayout* layout, bool checkExtents);
// What Qt's reader does to turn an image of EXIF `orientation` upright.
inline QImageIOHandler::Transformations TransformationOfOrientation(int orientation)
{
    switch (orientation)
    {
    case 2: return QImageIOHandler::TransformationMirror;
    case 3: return QImageIOHandler::TransformationRotate180;
    case 4: return QImageIOHandler::TransformationFlip;
    case 5: return QImageIOHandler::TransformationFlipAndRotate90;
    case 6: return QImageIOHandler::TransformationRotate90;
    case 7: return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8: return QImageIOHandler::TransformationRotate270;
    default: return QImageIOHandler::TransformationNone;
    }
}
