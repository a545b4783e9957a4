// Reads what an image file is without decoding its pixels: raw format, the pixel-format
// code the listing maps to bits per pixel, and the upright width and height.
// Only regular files are opened; every read is bounded.
#pragma once

#include <QByteArray>
#include <QRgb>
#include <QString>
#include <cstdint>

enum class RawFormat { None, BMP, EMF, WMF, JPEG, PNG, GIF, TIFF, Icon, Other };

// Pixel-format codes as the listing's bits-per-pixel table knows them.
namespace PixelFormat
{
constexpr uint32_t Indexed1 = 0x00030101;
constexpr uint32_t Indexed4 = 0x00030402;
constexpr uint32_t Indexed8 = 0x00030803;
constexpr uint32_t Gray16 = 0x00101004;
constexpr uint32_t RGB555 = 0x00021005;
constexpr uint32_t RGB565 = 0x00021006;
constexpr uint32_t ARGB1555 = 0x00061007;
constexpr uint32_t RGB24 = 0x00021808;
constexpr uint32_t RGB32 = 0x00022009;
constexpr uint32_t ARGB32 = 0x0026200A;
constexpr uint32_t PARGB32 = 0x000E200B;
constexpr uint32_t RGB48 = 0x0010300C;
constexpr uint32_t ARGB64 = 0x0034400D;
constexpr uint32_t PARGB64 = 0x001C400E;
constexpr uint32_t CMYK32 = 0x0000200F;
} // namespace PixelFormat

struct ImageHeader
{
    bool isImage = false;
    RawFormat format = RawFormat::None;
    uint32_t pixelFormat = 0;
    int width = 0;  // upright (EXIF orientation applied)
    int height = 0;
    int orientation = 1; // EXIF orientation, 1 = as stored
};

// Random-access bytes of a file or of memory.
class CByteSource
{
public:
    virtual ~CByteSource() = default;
    virtual int64_t Size() const = 0;
    // Reads up to len bytes at off; returns the count read (0 at or past the end).
    virtual int64_t Read(int64_t off, void* buf, int64_t len) const = 0;
    // The open file read with pread, when the bytes are one (-1: memory, a device).
    virtual int Descriptor() const { return -1; }
};

class CMemorySource : public CByteSource
{
public:
    CMemorySource(const uint8_t* data, size_t size) : m_pData(data), m_nSize(int64_t(size)) {}
    int64_t Size() const override { return m_nSize; }
    int64_t Read(int64_t off, void* buf, int64_t len) const override;

private:
    const uint8_t* m_pData;
    int64_t m_nSize;
};

// Our own readers for BMP, JPEG, PNG, GIF, TIFF, ICO, WMF and EMF.
ImageHeader ProbeImageSource(const CByteSource& source);
// A file: our readers first, then Qt's readers for further formats named by the extension.
ImageHeader ProbeImageFile(const QString& path);
// The same by the file system's own bytes; Qt's readers are asked only when allowQt is set.
ImageHeader ProbeImageNative(const QByteArray& nativePath, bool allowQt);

// EXIF orientation (1 to 8; 1 = as stored) of a WebP file, from its EXIF chunk.
int WebpOrientation(const CByteSource& source);

// Bits per pixel of a pixel-format code (0 for codes outside the table).
int BitsPerPixelOf(uint32_t pixelFormat);
// Row colour of a raw format; invalid for formats without a colour of their own.
bool RowColourOf(RawFormat format, QRgb* colour);
const char* RawFormatName(RawFormat format);
