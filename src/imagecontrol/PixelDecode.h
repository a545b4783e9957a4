// The decode step itself: a checked, open file's header as its reader tells it, and its pixels
// at a reduction or rendered to a size. Runs wherever decoding is allowed: a sandboxed decoder
// process, or this process when the sandbox is switched off.
#pragma once

#include "imagecontrol/ImageFile.h"

#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

namespace PixelDecode
{
// What the file's reader tells before any pixel.
struct ReaderHeader
{
    bool readable = false;
    QString error;     // why the reader cannot read it, when it cannot
    QByteArray format; // the reader's name of the format
    QSize size;        // as stored (before any turn)
    int transformation = 0; // QImageIOHandler::Transformations
    int pages = 0;
    bool animation = false;
    QImage::Format stored = QImage::Format_Invalid;
};
ReaderHeader ReadHeader(CImageFile& file);

void SkipToPage(QImageReader& reader, int page);
// Page `page` of the open file at 1/denominator, the reader already moved to it: JPEG and PNG
// through libjpeg-turbo and libpng directly and BMP through our own reader, which stop within a
// band of rows once the file's cancel flag is set; anything else through Qt. With `render`, the
// image scaled (or a drawing rendered) to that upright size.
QImage Decode(CImageFile& file, QImageReader& reader, int page, int denominator, QString* error, QSize render = QSize());
// The same from a fresh reader over the file, moved to `page`; an image over the pixel limit fails.
QImage DecodePage(CImageFile& file, int page, int denominator, QSize render, QString* error);
// The next frame of an animation as it is shown (sRGB, 32-bit), with how long it stays in
// *delayMs. *reader is the reader that read the frames so far; null: a fresh one over the file,
// from the first frame, which *reader is set to. On failure *reader is null again.
QImage NextFrame(CImageFile& file, QImageReader** reader, int* delayMs, QString* error);
// Turned as the file's orientation says, as Qt's reader does: mirrored, then a quarter turn.
QImage Upright(const QImage& image, QImageIOHandler::Transformations turn);
} // namespace PixelDecode
