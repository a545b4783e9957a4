/*
 * Serves LibRaw's stream calls from a CByteSource. Short reads and single characters come from a
 * buffer of m_nWindow bytes, which is reloaded at the requested offset whenever that offset falls
 * outside it. Runs longer than the buffer go straight to the source. m_nPos is the one read
 * position that every call shares and moves.
 */
#include "imagecontrol/formats/RawStream.h"

#include <cstdio>
#include <cstring>

CRawStream::CRawStream(const CByteSource& source, int64_t window)
    : m_source(source), m_nSize(source.Size()), m_nWindow(window), m_window(size_t(window))
{
}

// With a window of 65536 bytes and a file of 100000, off = 90000 loads 10000 bytes. This fails
// past the end or when the source reads nothing.
bool CRawStream::Fill(int64_t off)
{
    if (off >= m_nWindowOff && off < m_nWindowOff + m_nWindowLen) return true;
    if (off < 0 || off >= m_nSize) return false;
    m_nWindowOff = off;
    m_nWindowLen = m_source.Read(off, m_window.data(), std::min(m_nWindow, m_nSize - off));
    return m_nWindowLen > 0;
}

int CRawStream::read(void* ptr, size_t size, size_t count)
{
    if (size == 0 || count == 0) return 0;
    // The request is clamped to the bytes left, so reading at the end returns 0.
    const int64_t want = std::min<int64_t>(int64_t(size) * int64_t(count), std::max<int64_t>(0, m_nSize - m_nPos));
    auto* out = static_cast<uint8_t*>(ptr);
    int64_t done = 0;
    if (want > m_nWindow)
        done = std::max<int64_t>(0, m_source.Read(m_nPos, out, want)); // long runs bypass the window
    else
        while (done < want && Fill(m_nPos + done))
        {
            const int64_t at = m_nPos + done - m_nWindowOff;
            const int64_t n = std::min(want - done, m_nWindowLen - at);
            std::memcpy(out + done, m_window.data() + at, size_t(n));
            done += n;
        }
    m_nPos += done;
    // Only whole items are counted, though the position moves by every byte. Asking for 3 items of
    // 4 bytes with 10 bytes left returns 2 and advances 10.
    return int(done / int64_t(size));
}

int CRawStream::seek(INT64 offset, int whence)
{
    int64_t to = offset;
    if (whence == SEEK_CUR) to = m_nPos + offset;
    else if (whence == SEEK_END) to = m_nSize + offset;
    if (to < 0) return -1;
    // A target past the end is clamped to the end. A negative target fails and leaves the position
    // alone.
    m_nPos = std::min<int64_t>(to, m_nSize);
    return 0;
}

int CRawStream::get_char()
{
    if (!Fill(m_nPos)) return -1;
    // After a successful Fill, m_nPos lies inside the window.
    return m_window[size_t(m_nPos++ - m_nWindowOff)];
}

char* CRawStream::gets(char* s, int size)
{
    if (size <= 0 || m_nPos >= m_nSize) return nullptr;
    int i = 0;
    while (i < size - 1)
    {
        const int c = get_char();
        if (c < 0) break;
        s[i++] = char(c);
        if (c == '\n') break;
    }
    s[i] = 0;
    // The line keeps its newline. Nothing read gives nullptr, like fgets.
    return i ? s : nullptr;
}

int CRawStream::scanf_one(const char* format, void* value)
{
    // One number in text, as the file-based streams read it.
    char text[25] = {};
    // Leading whitespace and NUL bytes are skipped. The first other character is stepped back
    // over, so the token starts with it.
    while (m_nPos < m_nSize)
    {
        const int c = get_char();
        if (c < 0) return -1;
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != 0)
        {
            --m_nPos;
            break;
        }
    }
    int i = 0;
    // At most 24 characters are taken, so text[24] always stays a terminator.
    while (i < 24)
    {
        const int c = get_char();
        if (c < 0) break;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0)
        {
            --m_nPos;
            break;
        }
        text[i++] = char(c);
    }
    return i ? std::sscanf(text, format, value) : -1;
}
