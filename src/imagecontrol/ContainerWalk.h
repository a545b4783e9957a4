// Shared by the container walkers: a bounded reader with a small window, and the verdicts.
#pragma once

#include "imagecontrol/ContainerCheck.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace ContainerWalk
{
inline uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t Be16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}
inline uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t Le64(const uint8_t* p)
{
    return uint64_t(Le32(p)) | (uint64_t(Le32(p + 4)) << 32);
}
inline uint64_t Be64(const uint8_t* p)
{
    return (uint64_t(Be32(p)) << 32) | uint64_t(Be32(p + 4));
}

// Reads exact ranges of a byte source through a small window, so walking many short
// records costs few system calls. Every walk has a work budget proportional to the file's
// size: each read is a step and its bytes count, and once either is spent every read fails
// (a crafted file can otherwise make records that lead to the same bytes again and again).
// Records take at least two bytes each and are read about once, so a sound file stays well
// within half a step and two bytes read per byte of the file.
class CWindowReader
{
  public:
    explicit CWindowReader(const CByteSource& source)
        : m_source(source), m_size(source.Size()), m_stepsLeft(kBaseSteps + m_size / 2), m_bytesLeft(kBaseBytes + 2 * m_size)
    {
    }
    int64_t Size() const { return m_size; }
    const CByteSource& Source() const { return m_source; }
    // True when [off, off + len) lies in the file and was read within the budget.
    bool Read(int64_t off, void* buf, int64_t len);
    // Counts `steps` of work that reads nothing; false once the budget is spent.
    bool Charge(int64_t steps)
    {
        m_stepsLeft -= steps;
        if (m_stepsLeft < 0) m_bOverBudget = true;
        return !m_bOverBudget;
    }
    bool OverBudget() const { return m_bOverBudget; }
    static QString OverBudgetReason();
    bool Fits(int64_t off, int64_t len) const
    {
        return off >= 0 && len >= 0 && off <= m_size && len <= m_size - off;
    }

  private:
    static constexpr int64_t kWindow = 4096;
    static constexpr int64_t kWideWindow = 256 * 1024;
    static constexpr int64_t kBaseSteps = 1 << 16;
    static constexpr int64_t kBaseBytes = 1 << 20;
    const CByteSource& m_source;
    int64_t m_size;
    int64_t m_stepsLeft;
    int64_t m_bytesLeft;
    bool m_bOverBudget = false;
    uint8_t m_window[kWindow];
    std::vector<uint8_t> m_wide; // for records a few kilobytes apart
    uint8_t* m_pWindow = m_window;
    int64_t m_nLastJump = 0;
    int64_t m_windowOff = -1;
    int64_t m_windowLen = 0;
};

// Verdict helpers: the format is set by the caller once the signature is known.
ContainerCheck Refuse(const QString& reason);
ContainerCheck Accept(const QByteArray& format, QSize canvas, int frames);
// The pixel limit applied to a declared size; empty when it fits.
QString SizeProblem(int64_t width, int64_t height);

// The walkers, each given a reader positioned on a file whose signature matched.
// `base` and `end` bound the container inside the file (ICO and ICNS hold PNG images).
ContainerCheck CheckPng(CWindowReader& r, int64_t base, int64_t end, bool mng);
ContainerCheck CheckJpeg(CWindowReader& r);
ContainerCheck CheckGif(CWindowReader& r);
ContainerCheck CheckWebp(CWindowReader& r);
ContainerCheck CheckBmp(CWindowReader& r);
ContainerCheck CheckIco(CWindowReader& r);
ContainerCheck CheckTiff(CWindowReader& r);
// Formats with simple headers (PNM, XPM, XBM, TGA, WBMP, ICNS); `format` is the Qt reader.
ContainerCheck CheckSimple(CWindowReader& r, const QByteArray& format);
// Photo formats read by our plugins (refused with the reason when this build lacks the library).
ContainerCheck CheckHeif(CWindowReader& r);
ContainerCheck CheckJxl(CWindowReader& r);
ContainerCheck CheckRaw(const CByteSource& source);
ContainerCheck CheckSvg(CWindowReader& r);
// Windows metafiles, drawn through their libraries (refused when this build lacks them).
ContainerCheck CheckWmf(CWindowReader& r, bool placeable);
ContainerCheck CheckEmf(CWindowReader& r);
} // namespace ContainerWalk
