// Colour profiles and JPEG files that carry them, made here with Little CMS and libjpeg: a
// LUT-based (A2B0) profile whose table swaps red and green, so a file that applies it shows
// red as green and one that ignores it does not.
#pragma once

#include <QByteArray>
#include <QColor>

// An input profile for RGB (channels 3) or CMYK (channels 4) data; empty without Little CMS.
QByteArray SwappingProfile(int channels);
// A JPEG of one colour, w x h, with `icc` embedded when not empty. For CMYK the inks are given
// (0..255 each) and stored inverted with an Adobe marker, as photo programs write them.
QByteArray RgbJpeg(int w, int h, QColor colour, const QByteArray& icc);
QByteArray CmykJpeg(int w, int h, const int ink[4], const QByteArray& icc);
