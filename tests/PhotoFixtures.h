// Photo fixtures shared by the tests and the benchmarks.
#pragma once

#include <QByteArray>
#include <QImage>

// A camera raw file as a DNG holding `picture` as a 16-bit Bayer mosaic (RGGB; even width and
// height), with the EXIF `orientation`. With a `preview`, that image is stored in the first
// directory (as JPEG when `jpegPreview`, else as RGB) and the mosaic in a sub-directory.
QByteArray MakeDng(const QImage& picture, int orientation, const QImage& preview = QImage(), bool jpegPreview = false);
