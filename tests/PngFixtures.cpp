/*
 * Writes a PNG into a QByteArray through libpng's custom write callbacks, from a PngLayout that
 * gives the header fields, an optional palette and transparency, and unpacked samples. The samples
 * are packed here row by row into libpng's layout for the bit depth, and the whole image is then
 * written at once.
 */
#include "PngFixtures.h"

#ifdef VEV_HAVE_PNG
#include <png.h>

namespace
{
// libpng's write callback: appends each piece of output to the QByteArray registered as the io
// pointer.
void Append(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), qsizetype(length));
}
// Output goes to memory, so flushing has nothing to do.
void Flush(png_structp) {}
} // namespace

QByteArray WritePng(const PngLayout& layout)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here; the partly written output is dropped and an
    // empty array returned.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, Append, Flush);
    png_set_IHDR(png, info, png_uint_32(layout.width), png_uint_32(layout.height), layout.depth, layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    for (unsigned c : layout.palette)
        colours.push_back(png_color{png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});
    if (!colours.empty()) png_set_PLTE(png, info, colours.data(), int(colours.size()));
    std::vector<png_byte> alphas(layout.paletteAlpha.begin(), layout.paletteAlpha.end());
    png_color_16 colour{};
    if (!layout.transparent.empty())
    {
        // One value fills the grey key; otherwise the first three are red, green and blue.
        if (layout.transparent.size() == 1)
            colour.gray = png_uint_16(layout.transparent[0]);
        else
            colour.red = png_uint_16(layout.transparent[0]), colour.green = png_uint_16(layout.transparent[1]),
            colour.blue = png_uint_16(layout.transparent[2]);
    }
    // tRNS is written only when there is palette alpha or a key colour; whichever of the two is
    // absent is passed as null.
    if (!alphas.empty() || !layout.transparent.empty())
        png_set_tRNS(png, info, alphas.empty() ? nullptr : alphas.data(), int(alphas.size()),
                     layout.transparent.empty() ? nullptr : &colour);
    png_write_info(png, info);
    // Samples per pixel by colour type: RGB 3, grey with alpha 2, RGBA 4, grey and palette 1.
    // `samples` must hold width*height*channels values.
    const int channels = layout.colourType == 2 ? 3 : layout.colourType == 4 ? 2 : layout.colourType == 6 ? 4 : 1;
    const size_t perRow = size_t(layout.width) * size_t(channels);
    std::vector<std::vector<png_byte>> rows(size_t(layout.height));
    for (int y = 0; y < layout.height; ++y)
    {
        std::vector<png_byte>& row = rows[size_t(y)];
        // Bytes for perRow samples of depth bits, rounded up and zeroed so sub-byte samples can be
        // ORed in.
        row.assign((perRow * size_t(layout.depth) + 7) / 8 + 2, 0);
        for (size_t i = 0; i < perRow; ++i)
        {
            const unsigned v = layout.samples[size_t(y) * perRow + i];
            // 16-bit samples are stored high byte first.
            if (layout.depth == 16)
                row[i * 2] = png_byte(v >> 8), row[i * 2 + 1] = png_byte(v);
            else if (layout.depth == 8)
                row[i] = png_byte(v);
            else
            {
                // Sub-byte samples fill each byte from its top bit: at depth 2, sample 1 starts at
                // bit 2 and is shifted left by 8 - 2 - 2 = 4.
                const size_t bit = i * size_t(layout.depth);
                row[bit / 8] |= png_byte(v << (8 - layout.depth - int(bit % 8)));
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& r : rows)
        pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
#else
QByteArray WritePng(const PngLayout&)
{
    return {};
}
#endif
