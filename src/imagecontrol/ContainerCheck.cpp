/*
 * Checks a file's structure before it is decoded, refusing it when it is damaged, too large, or
 * holds too little data for its declared size. CheckImageContainer picks a checker from the
 * leading bytes, and for a few types from the suffix. Each checker walks chunks, segments or
 * blocks through one CWindowReader. The reader serves small reads from a buffered window and
 * charges every read against a work budget. It flags when the budget runs out, and that flag
 * overrides whatever the checker returned. Results are ContainerCheck values made by Accept or
 * Refuse.
 */
#include "imagecontrol/ContainerCheck.h"

#include "imagecontrol/ContainerWalk.h"
#include "imagecontrol/formats/HeifBoxes.h"
#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/formats/SvgSize.h"
#include "imagecontrol/formats/PhotoFormats.h"

#include <algorithm>

namespace ContainerWalk
{
bool CWindowReader::Read(int64_t off, void* buf, int64_t len)
{
    // Bounds and budget come first: a read that does not fit the file fails, and one that
    // overdraws the byte allowance or whose Charge(1) fails marks the reader over budget, which
    // CheckImageContainer turns into a refusal.
    if (!Fits(off, len)) return false;
    m_bytesLeft -= len;
    if (m_bytesLeft < 0 || !Charge(1))
    {
        m_bOverBudget = true;
        return false;
    }
    // Reads longer than the window skip it and go to the source directly.
    if (len > kWindow) return m_source.Read(off, buf, len) == len;
    // The window is refilled only when the request is not wholly inside it; m_windowOff < 0 means
    // no window has been read yet.
    if (m_windowOff < 0 || off < m_windowOff || off + len > m_windowOff + m_windowLen)
    {
        // Short steps read a whole window ahead. Jumps over records of a few kilobytes each (a
        // PNG's image data in 8 KB chunks) read a wide window, so thousands of records cost a
        // few hundred reads; far jumps (over long chunks) read just a little.
        const int64_t jump = m_windowOff < 0 ? 0 : off - m_windowOff;
        const bool far = jump > 2 * kWindow;
        // Wide mode needs two far jumps in a row, each at most an eighth of the wide window; the
        // wide buffer is allocated on first use and then reused.
        const bool strides = far && m_nLastJump > 2 * kWindow && m_nLastJump <= kWideWindow / 8 && jump <= kWideWindow / 8;
        m_nLastJump = jump;
        if (strides && m_wide.empty()) m_wide.resize(kWideWindow);
        m_pWindow = strides ? m_wide.data() : m_window;
        m_windowOff = off;
        // A far jump that is not a stride reads just the request, at least 32 bytes; every request
        // is clipped at the file end.
        const int64_t want = strides ? kWideWindow : (far ? std::max<int64_t>(len, 32) : kWindow);
        m_windowLen = m_source.Read(off, m_pWindow, std::min(want, m_size - off));
        if (m_windowLen < len) return false; // the file shrank under us
    }
    std::memcpy(buf, m_pWindow + (off - m_windowOff), size_t(len));
    return true;
}

QString CWindowReader::OverBudgetReason()
{
    return QStringLiteral("The file is damaged or crafted: checking it takes more work than a file of its size can need.");
}

ContainerCheck Refuse(const QString& reason)
{
    ContainerCheck c;
    c.reason = reason;
    return c;
}

ContainerCheck Accept(const QByteArray& format, QSize canvas, int frames)
{
    ContainerCheck c;
    c.ok = true;
    c.format = format;
    c.canvas = canvas;
    c.frames = frames;
    return c;
}

// Refuses zero or negative sides, sides beyond int range, and a product above the pixel limit; the
// int range test runs first, so the int64 product cannot overflow.
QString SizeProblem(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0) return QStringLiteral("The image declares no pixels.");
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || width * height > ImageLimits::kMaxImagePixels)
        return QStringLiteral("The image is too large.");
    return QString();
}

namespace
{
QString Damaged(const char* format, const QString& what)
{
    return QStringLiteral("The %1 file is damaged: %2.").arg(QLatin1String(format), what);
}

// Each chunk type byte must be an ASCII letter; anything else means the walk has lost chunk
// alignment.
bool IsChunkLetter(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Bytes one row of PNG pixels takes before compression, its filter byte included.
int64_t PngRowBytes(int64_t width, int depth, int colourType)
{
    // Channels follow the PNG colour type: 2 is RGB (3), 4 grey with alpha (2), 6 RGBA (4), grey
    // and palette 1; e.g. width 100, depth 16, RGBA gives 1 + (100*4*16 + 7)/8 = 801 bytes.
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    return 1 + (width * channels * depth + 7) / 8;
}

// Only the depth and colour-type pairs the PNG standard allows pass; unknown colour types fail.
bool PngDepthValid(int depth, int colourType)
{
    switch (colourType)
    {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

// Skips a chain of GIF sub-blocks starting at *off, adding their data bytes to *bytes;
// false when it runs past the file.
bool SkipSubBlocks(CWindowReader& r, int64_t* off, int64_t* bytes = nullptr)
{
    // Each sub-block is a length byte followed by that many bytes, and a zero length ends the
    // chain; data bytes are only checked to fit, never read, so a chain costs one read per length
    // byte.
    for (;;)
    {
        uint8_t n;
        if (!r.Read(*off, &n, 1)) return false;
        *off += 1;
        if (n == 0) return true;
        if (!r.Fits(*off, n)) return false;
        *off += n;
        if (bytes) *bytes += n;
    }
}
} // namespace

// Walks chunks from base + 8 to end; each spans 12 + length bytes (length, type, data, CRC). The
// first chunk must be the header chunk, and the walk stops after the end chunk.
ContainerCheck CheckPng(CWindowReader& r, int64_t base, int64_t end, bool mng)
{
    const char* name = mng ? "MNG" : "PNG";
    const uint8_t* first = reinterpret_cast<const uint8_t*>(mng ? "MHDR" : "IHDR");
    int64_t off = base + 8;
    int64_t idat = 0;
    int64_t width = 0, height = 0;
    int depth = 0, colourType = 0;
    for (int64_t index = 0;; ++index)
    {
        uint8_t h[8];
        if (off + 8 > end || !r.Read(off, h, 8))
            return Refuse(Damaged(name, QStringLiteral("it ends before its last chunk")));
        const uint32_t len = Be32(h);
        const uint8_t* type = h + 4;
        // Refuses lengths above 2^31 - 1 and chunks running past end, e.g. a 100-byte chunk at
        // offset 33 needs end of at least 145.
        if (len > 0x7FFFFFFFu || off + 12 + int64_t(len) > end)
            return Refuse(Damaged(
                name, QStringLiteral("the chunk at byte %1 declares %2 bytes, more than the file holds")
                          .arg(off - base)
                          .arg(len)));
        if (!IsChunkLetter(type[0]) || !IsChunkLetter(type[1]) || !IsChunkLetter(type[2]) ||
            !IsChunkLetter(type[3]))
            return Refuse(Damaged(name, QStringLiteral("there is no chunk at byte %1").arg(off - base)));
        if (index == 0 && std::memcmp(type, first, 4) != 0)
            return Refuse(Damaged(name, QStringLiteral("it does not start with its header chunk")));
        // For MNG the first chunk is MHDR, whose first 8 bytes hold width and height; an IHDR
        // inside an MNG is checked like a PNG header.
        if (std::memcmp(type, "IHDR", 4) == 0 || (index == 0 && mng))
        {
            uint8_t d[13];
            if (len < (mng ? 8u : 13u) || !r.Read(off + 8, d, mng ? 8 : 13))
                return Refuse(Damaged(name, QStringLiteral("its header chunk is too short")));
            const int64_t w = Be32(d), hh = Be32(d + 4);
            if (!mng || index > 0)
            {
                // Bytes 8-12 are depth, colour type, compression, filter and interlace; only
                // compression 0, filter 0 and interlace 0 or 1 pass.
                if (!PngDepthValid(d[8], d[9]) || d[10] != 0 || d[11] != 0 || d[12] > 1)
                    return Refuse(Damaged(name, QStringLiteral("its header names an unknown pixel layout")));
                if (const QString p = SizeProblem(w, hh); !p.isEmpty()) return Refuse(p);
            }
            else if (w > 0 && hh > 0)
            {
                // An MNG header may leave width or height zero; it is size-checked only when both
                // are set.
                if (const QString p = SizeProblem(w, hh); !p.isEmpty()) return Refuse(p);
            }
            // Only the first chunk's values are kept, so an MNG's canvas is its MHDR, and embedded
            // IHDRs only pass or fail validation.
            if (index == 0)
            {
                width = w, height = hh;
                depth = d[8], colourType = d[9];
            }
        }
        else if (std::memcmp(type, "IDAT", 4) == 0)
            idat += len;
        off += 12 + int64_t(len);
        if (std::memcmp(type, mng ? "MEND" : "IEND", 4) == 0) break;
    }
    if (!mng)
    {
        if (idat == 0) return Refuse(Damaged(name, QStringLiteral("it holds no image data")));
        // Deflate expands by at most 1032 to 1: less data cannot describe every row.
        const int64_t raw = height * PngRowBytes(width, depth, colourType);
        // Example: a 10000 x 10000 8-bit RGBA PNG has 10000 * 40001 = 400010000 raw bytes;
        // 400010000 / 1100 = 363645, so it is refused with fewer than 363581 bytes of IDAT.
        if (raw / 1100 > idat + 64)
            return Refuse(Damaged(name, QStringLiteral("its image data is too short for its size")));
    }
    // MNG reports zero frames and PNG one; sizes are clamped to int range.
    return Accept(
        mng ? QByteArrayLiteral("mng") : QByteArrayLiteral("png"),
        QSize(int(std::min<int64_t>(width, 0x7FFFFFFF)), int(std::min<int64_t>(height, 0x7FFFFFFF))),
        mng ? 0 : 1);
}

// Walks markers from byte 2 up to the first scan (SOS), where it decides; a start or end-of-image
// marker met before any scan means the image data is missing.
ContainerCheck CheckJpeg(CWindowReader& r)
{
    int64_t off = 2;
    int64_t width = 0, height = 0;
    bool progressive = false, huffman = false;
    int comps = 0;
    int sampling[10][2] = {};
    int64_t stray = 0;
    for (;;)
    {
        uint8_t m[4];
        if (!r.Read(off, m, 2))
            return Refuse(Damaged("JPEG", QStringLiteral("it ends before its image data")));
        // Up to 65536 stray bytes are skipped in total across the walk, not per gap.
        if (m[0] != 0xFF || m[1] == 0x00)
        {
            // The decoder skips stray bytes to the next marker; so does this walk, for a while.
            if (++stray > 65536)
                return Refuse(Damaged("JPEG", QStringLiteral("its markers are lost among stray bytes")));
            off += 1;
            continue;
        }
        if (m[1] == 0xFF)
        {
            off += 1; // fill byte
            continue;
        }
        const int marker = m[1];
        // TEM and restart markers carry no length and are stepped over as two bytes.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
        {
            off += 2;
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9)
            return Refuse(Damaged("JPEG", QStringLiteral("it ends before its image data")));
        if (!r.Read(off + 2, m + 2, 2))
            return Refuse(Damaged("JPEG", QStringLiteral("it ends before its image data")));
        const int len = Be16(m + 2);
        // A segment length counts its own two bytes, so values below 2 are invalid.
        if (len < 2 || !r.Fits(off + 2, len))
            return Refuse(Damaged(
                "JPEG", QStringLiteral("the segment at byte %1 declares %2 bytes, more than the file holds")
                            .arg(off)
                            .arg(len)));
        // Start-of-frame markers are C0-CF except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic conditioning).
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof)
        {
            uint8_t f[6 + 30];
            if (len < 8 || !r.Read(off + 4, f, 6))
                return Refuse(Damaged("JPEG", QStringLiteral("its frame header is too short")));
            // The frame header holds precision, height, width and component count, then three
            // bytes per component (id, sampling, table); up to 10 components fit the sampling
            // table.
            height = Be16(f + 1);
            width = Be16(f + 3);
            comps = f[5];
            if (comps < 1 || comps > 10 || len < 8 + 3 * comps || !r.Read(off + 10, f + 6, 3 * comps))
                return Refuse(Damaged("JPEG", QStringLiteral("its frame header is invalid")));
            for (int i = 0; i < comps; ++i)
            {
                sampling[i][0] = f[6 + 3 * i + 1] >> 4;
                sampling[i][1] = f[6 + 3 * i + 1] & 15;
                if (sampling[i][0] < 1 || sampling[i][0] > 4 || sampling[i][1] < 1 || sampling[i][1] > 4)
                    return Refuse(Damaged("JPEG", QStringLiteral("its frame header is invalid")));
            }
            if (const QString p = SizeProblem(width, height); !p.isEmpty()) return Refuse(p);
            // Only C0 and C1 count as Huffman here, so only those frames get the data-length test.
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            huffman = marker == 0xC0 || marker == 0xC1;
        }
        else if (marker == 0xDA)
        {
            if (!comps)
                return Refuse(
                    Damaged("JPEG", QStringLiteral("its image data comes before its frame header")));
            uint8_t ns = 0;
            // ns is the scan's component count; at least one byte must follow the scan header.
            if (!r.Read(off + 4, &ns, 1) || !r.Fits(off + 2 + len, 1))
                return Refuse(Damaged("JPEG", QStringLiteral("it ends before its image data")));
            int hmax = 1, vmax = 1;
            for (int i = 0; i < comps; ++i)
                hmax = std::max(hmax, sampling[i][0]), vmax = std::max(vmax, sampling[i][1]);
            int64_t blocks = 0;
            // Each component's size is the image size scaled by its sampling over the maximum,
            // rounded up, in 8 x 8 blocks; e.g. 4:2:0 at 1000 x 1000 gives 125 x 125 luma blocks
            // plus two chroma components of 63 x 63, 23563 in all.
            for (int i = 0; i < comps; ++i)
            {
                const int64_t cw = (width * sampling[i][0] + hmax - 1) / hmax,
                              ch = (height * sampling[i][1] + vmax - 1) / vmax;
                blocks += ((cw + 7) / 8) * ((ch + 7) / 8);
            }
            // Several scans: the decoder keeps every coefficient of the image until the last.
            if ((progressive || ns < comps) &&
                blocks * 128 + width * height * 4 > ImageLimits::kMaxDecodeBytes)
                return Refuse(QStringLiteral("The image needs more memory to decode than the limit allows."));
            // Huffman codes take at least two bits a block (its DC code and its end): far less data
            // than that is a small file posing as a huge image, which the decoder would fill in grey.
            if (huffman && (r.Size() - (off + 2 + len)) * 32 < blocks * 2)
                return Refuse(Damaged("JPEG", QStringLiteral("its image data is too short for its size")));
            // Accepts at the first scan; nothing after it is walked.
            return Accept("jpeg", QSize(int(width), int(height)), 1);
        }
        off += 2 + len;
    }
}

// Reads the 13-byte header and skips a global colour table of 3 << (bits + 1) bytes (low bits 7
// give 768), then walks extension and image blocks up to the trailer.
ContainerCheck CheckGif(CWindowReader& r)
{
    uint8_t h[13];
    if (!r.Read(0, h, 13)) return Refuse(Damaged("GIF", QStringLiteral("its header is too short")));
    int64_t screenW = Le16(h + 6), screenH = Le16(h + 8);
    int64_t off = 13;
    if (h[10] & 0x80) off += int64_t(3) << ((h[10] & 7) + 1);
    if (!r.Fits(off, 0))
        return Refuse(Damaged("GIF", QStringLiteral("its colour table is longer than the file")));
    int frames = 0;
    bool canvasKnown = false;
    // A file ending mid-block is accepted with the frames already complete, or refused when there
    // are none.
    const auto truncated = [&]
    {
        return frames ? Accept("gif", QSize(int(screenW), int(screenH)), frames)
                      : Refuse(Damaged("GIF", QStringLiteral("it ends before its first image is complete")));
    };
    for (;;)
    {
        uint8_t b;
        if (!r.Read(off, &b, 1)) return truncated(); // no trailer: what is complete is shown
        if (b == 0x3B) break;
        if (b == 0x21)
        {
            off += 2; // introducer and label
            if (!SkipSubBlocks(r, &off)) return truncated();
        }
        else if (b == 0x2C)
        {
            uint8_t d[10];
            if (!r.Read(off, d, 10)) return truncated();
            const int64_t left = Le16(d + 1), top = Le16(d + 3), w = Le16(d + 5), hh = Le16(d + 7);
            off += 10;
            if (d[9] & 0x80) off += int64_t(3) << ((d[9] & 7) + 1);
            uint8_t codeSize;
            if (!r.Read(off, &codeSize, 1)) return truncated();
            // A code size outside 1 to 11 refuses the whole file, even after good frames.
            if (codeSize < 1 || codeSize > 11)
                return Refuse(
                    Damaged("GIF", QStringLiteral("image %1 has an invalid code size").arg(frames + 1)));
            off += 1;
            if (!canvasKnown)
            {
                // Qt's reader disbelieves a screen far larger than the first image and takes the image's
                // extent.
                if (screenW / 10 > std::max<int64_t>(w, 16384)) screenW = 0;
                if (screenH / 10 > std::max<int64_t>(hh, 16384)) screenH = 0;
                // The canvas is settled once, at the first image: a 0 x 0 screen with an image of
                // 100 x 50 at (10, 20) gives 110 x 70, and a 200000-wide screen over a 100-wide
                // image is reset, since 20000 exceeds 16384.
                if (screenW <= 0) screenW = left + w;
                if (screenH <= 0) screenH = top + hh;
                if (const QString p = SizeProblem(screenW, screenH); !p.isEmpty()) return Refuse(p);
                canvasKnown = true;
            }
            int64_t data = 0;
            if (!SkipSubBlocks(r, &off, &data)) return truncated();
            // One LZW code of at most 12 bits stands for at most 4096 pixels.
            if (w * hh / 4096 > data + 64)
            {
                // Example: a 4096 x 4096 image with fewer than 4032 data bytes fails; after
                // earlier frames it ends the walk and keeps them.
                if (!frames)
                    return Refuse(Damaged("GIF", QStringLiteral("its image data is too short for its size")));
                break; // the frames before it are shown
            }
            ++frames;
        }
        else
        {
            // An unknown block ends the walk and keeps earlier frames; before any frame, the file
            // is refused.
            if (!frames)
                return Refuse(Damaged("GIF", QStringLiteral("there is no block at byte %1").arg(off)));
            break;
        }
    }
    if (!frames) return Refuse(Damaged("GIF", QStringLiteral("it holds no image")));
    return Accept("gif", QSize(int(screenW), int(screenH)), frames);
}

// The RIFF size at byte 4 counts the bytes after the first 8, so the container ends at 8 + riff;
// chunks are walked from byte 12.
ContainerCheck CheckWebp(CWindowReader& r)
{
    uint8_t h[12];
    if (!r.Read(0, h, 12)) return Refuse(Damaged("WebP", QStringLiteral("its header is too short")));
    const int64_t riff = Le32(h + 4);
    if (riff < 4 || !r.Fits(8, riff))
        return Refuse(
            Damaged("WebP", QStringLiteral("it declares %1 bytes, more than the file holds").arg(riff)));
    const int64_t end = 8 + riff;
    int64_t off = 12;
    int64_t width = 0, height = 0;
    int frames = 0;
    bool image = false;
    while (off + 8 <= end)
    {
        uint8_t c[8 + 10];
        // A failed header read ends the walk, and the result rests on what was seen so far.
        if (!r.Read(off, c, 8)) break;
        const int64_t len = Le32(c + 4);
        if (off + 8 + len > end)
            return Refuse(Damaged(
                "WebP", QStringLiteral("the chunk at byte %1 declares %2 bytes, more than the file holds")
                            .arg(off)
                            .arg(len)));
        if (std::memcmp(c, "VP8X", 4) == 0)
        {
            if (len < 10 || !r.Read(off + 8, c + 8, 10))
                return Refuse(Damaged("WebP", QStringLiteral("its extended header is too short")));
            // VP8X stores width and height minus one as 24-bit little-endian values, e.g. stored
            // bytes 0x00 0x03 0x00 (768) give 769 pixels.
            width = 1 + (int64_t(c[12]) | (int64_t(c[13]) << 8) | (int64_t(c[14]) << 16));
            height = 1 + (int64_t(c[15]) | (int64_t(c[16]) << 8) | (int64_t(c[17]) << 16));
            if (const QString p = SizeProblem(width, height); !p.isEmpty()) return Refuse(p);
        }
        else if (std::memcmp(c, "ANMF", 4) == 0)
        {
            // An animation frame needs at least 16 bytes of frame header.
            if (len < 16)
                return Refuse(Damaged("WebP", QStringLiteral("frame %1 is too short").arg(frames + 1)));
            ++frames;
            image = true;
        }
        else if (std::memcmp(c, "VP8 ", 4) == 0 || std::memcmp(c, "VP8L", 4) == 0)
            image = true;
        // Odd lengths carry one pad byte, e.g. an 11-byte chunk at 12 moves the walk to 12 + 8 +
        // 11 + 1 = 32.
        off += 8 + len + (len & 1);
    }
    if (!image) return Refuse(Damaged("WebP", QStringLiteral("it holds no image")));
    // Without VP8X the size is left empty; a still image counts as one frame.
    return Accept("webp", width ? QSize(int(width), int(height)) : QSize(), std::max(frames, 1));
}
} // namespace ContainerWalk

using namespace ContainerWalk;

namespace
{
ContainerCheck CheckWith(CWindowReader& r, const CByteSource& source, const QByteArray& suffix);
}

ContainerCheck CheckImageContainer(const CByteSource& source, const QByteArray& suffix)
{
    // The reader is created here so its over-budget flag can be read after the checker returns.
    CWindowReader r(source);
    const ContainerCheck check = CheckWith(r, source, suffix);
    // A walk stopped by its budget fails for that reason, whatever the walker made of it.
    return r.OverBudget() ? Refuse(CWindowReader::OverBudgetReason()) : check;
}

namespace
{
ContainerCheck CheckWith(CWindowReader& r, const CByteSource& source, const QByteArray& suffix)
{
    // Signatures are tested in order and the first match decides, so the suffix-led TGA and camera
    // raw checks come before the icon and TIFF tests their headers could pass.
    if (r.Size() <= 0) return Refuse(QStringLiteral("The file is empty."));
    uint8_t h[16] = {};
    // Up to 16 bytes are read straight from the source, not through the reader; n is how many
    // arrived, so a short file only matches signatures it fully contains.
    const int64_t n = source.Read(0, h, sizeof h);
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const uint8_t mng[8] = {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 8 && std::memcmp(h, png, 8) == 0) return CheckPng(r, 0, r.Size(), false);
    if (n >= 8 && std::memcmp(h, mng, 8) == 0) return CheckPng(r, 0, r.Size(), true);
    if (n >= 3 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF) return CheckJpeg(r);
    if (n >= 6 && (std::memcmp(h, "GIF87a", 6) == 0 || std::memcmp(h, "GIF89a", 6) == 0)) return CheckGif(r);
    if (n >= 12 && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WEBP", 4) == 0) return CheckWebp(r);
    if (n >= 2 && h[0] == 'B' && h[1] == 'M') return CheckBmp(r);
    // A TGA header can start like an icon directory; its extension decides, as it does for Qt.
    if (suffix == "tga") return CheckSimple(r, suffix);
    // Camera raw files are mostly TIFF inside, so their extension decides before the TIFF check.
    if (PhotoFormats::IsRawSuffix(suffix) && PhotoFormats::Offered(PhotoFormats::Kind::Raw)) return CheckRaw(source);
    if (IsHeifSignature(h, n)) return CheckHeif(r);
    if ((n >= 2 && h[0] == 0xFF && h[1] == 0x0A) ||
        (n >= 12 && std::memcmp(h, "\0\0\0\x0CJXL \r\n\x87\n", 12) == 0))
        return CheckJxl(r);
    // An icon directory starts with a zero reserved word, then type 1 or 2.
    if (n >= 4 && h[0] == 0 && h[1] == 0 && (h[2] == 1 || h[2] == 2) && h[3] == 0) return CheckIco(r);
    if (n >= 4 && h[0] == 0xD7 && h[1] == 0xCD && h[2] == 0xC6 && h[3] == 0x9A) return CheckWmf(r, true);
    if (n >= 6 && (h[0] == 1 || h[0] == 2) && h[1] == 0 && h[2] == 9 && h[3] == 0 && h[4] == 0 && (h[5] == 1 || h[5] == 3))
        return CheckWmf(r, false);
    // A leading 1 could begin an EMF record; EMF is confirmed only by its signature at byte 40.
    if (n >= 4 && h[0] == 1 && h[1] == 0 && h[2] == 0 && h[3] == 0)
    {
        uint8_t sig[4];
        if (source.Read(40, sig, 4) == 4 && std::memcmp(sig, " EMF", 4) == 0) return CheckEmf(r);
    }
    // TIFF byte-order marks with version 42, or 43 for BigTIFF, in either byte order.
    if (n >= 4 && ((h[0] == 'I' && h[1] == 'I' && (h[2] == 42 || h[2] == 43) && h[3] == 0) ||
                   (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && (h[3] == 42 || h[3] == 43))))
        return CheckTiff(r);
    if (n >= 4 && std::memcmp(h, "icns", 4) == 0) return CheckSimple(r, "icns");
    // Netpbm magic P1 to P6 followed by whitespace or a comment: 1 and 4 are pbm, 2 and 5 pgm, 3
    // and 6 ppm.
    if (n >= 3 && h[0] == 'P' && h[1] >= '1' && h[1] <= '6' &&
        (h[2] == ' ' || h[2] == '\t' || h[2] == '\n' || h[2] == '\r' || h[2] == '#'))
        return CheckSimple(r, h[1] == '1' || h[1] == '4'   ? "pbm"
                              : h[1] == '2' || h[1] == '5' ? "pgm"
                                                           : "ppm");
    if (n >= 9 && std::memcmp(h, "/* XPM */", 9) == 0) return CheckSimple(r, "xpm");
    if (n >= 7 && std::memcmp(h, "#define", 7) == 0) return CheckSimple(r, "xbm");
    if (suffix == "wbmp") return CheckSimple(r, suffix);
    // SVG is tried for the svg suffix or when the first byte is one of a few listed characters; up
    // to 4096 bytes are then read for the signature test.
    if (suffix == "svg" || (n >= 1 && std::memchr("<\xEF \t\r\n", h[0], 6)))
    {
        uint8_t head[4096];
        const int64_t got = source.Read(0, head, sizeof head);
        if (IsSvgSignature(head, got)) return CheckSvg(r);
    }
    // Reached only when no signature or suffix rule matched.
    return Refuse(QStringLiteral("The file is not an image of a known type."));
}
} // namespace
