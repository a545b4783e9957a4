// PNG files written here through libpng, in layouts Qt's writer does not make: 16-bit colour
// with a transparent colour (tRNS), grey of 1 to 16 bits, palettes with alpha, interlacing.
#pragma once

#include <QByteArray>

#include <vector>

struct PngLayout
{
    int width = 1, height = 1;
    int depth = 8;
    int colourType = 2; // libpng's PNG_COLOR_TYPE_* values
    bool interlaced = false;
    std::vector<unsigned> samples;      // row by row, channel by channel, unpacked
    std::vector<unsigned> palette;      // 0xRRGGBB entries (colour type 3)
    std::vector<unsigned> paletteAlpha; // alpha of the first entries (colour type 3)
    std::vector<unsigned> transparent;  // tRNS colour: one grey sample or red, green, blue
};

// Empty when this build's tests have no libpng.
QByteArray WritePng(const PngLayout& layout);
