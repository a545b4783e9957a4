// Feeds LibRaw from one of our byte sources through a read window, so a file is opened by
// the same checked descriptor or device as every other image and read only where LibRaw looks.
#pragma once

#include "imagecontrol/HeaderProbe.h"

#include <libraw/libraw_datastream.h>

#include <vector>

class CRawStream : public LibRaw_abstract_datastream
{
  public:
    // `window`: bytes read ahead at a time; small for a header, large for a decode.
    explicit CRawStream(const CByteSource& source, int64_t window = 4096);
    int valid() override { return 1; }
    int read(void* ptr, size_t size, size_t count) override;
    int seek(INT64 offset, int whence) override;
    INT64 tell() override { return m_nPos; }
    INT64 size() override { return m_nSize; }
    int get_char() override;
    char* gets(char* s, int size) override;
    int scanf_one(const char* format, void* value) override;
    int eof() override { return m_nPos >= m_nSize; }
    void* make_jas_stream() override { return nullptr; }

  private:
    bool Fill(int64_t off);
    const CByteSource& m_source;
    int64_t m_nSize;
    int64_t m_nWindow;
    int64_t m_nPos = 0;
    std::vector<uint8_t> m_window;
    int64_t m_nWindowOff = 0;
    int64_t m_nWindowLen = 0;
};
