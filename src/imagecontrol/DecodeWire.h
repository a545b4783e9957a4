// What the window's process and a decoder process say to each other over a packet socket:
// one request (with the image file's descriptor) and one reply (with the pixels' shared memory).
#pragma once

#include <cstdint>

namespace DecodeWire
{
enum class Ask : uint32_t
{
    Header = 1,  // the reader's header
    Decode,      // pixels of a page
    NextFrame,   // the next frame of an animation, from the reader kept since the last request
    ModuleHeader, // a photo format's size as its library reads it (`module`: PhotoFormats::Kind)
    Forget,       // the session is over: the file is closed (no reply), so a removed file's space is freed
    // Test-only: what a decoder taken over by a hostile file would try; each must end it.
    TestOpenFile = 100,
    TestConnect,
    TestExec,
    TestAbort,
    TestHang,
};

struct Request
{
    uint32_t magic = 0x76657631; // "vev1"
    Ask ask = Ask::Decode;
    int32_t page = 1;
    int32_t denominator = 1;
    int32_t renderWidth = -1, renderHeight = -1;
    int32_t reuse = 0; // the file and reader of the previous request (no descriptor sent)
    int32_t module = 0;
    // The container as our check found it in the window's process.
    char format[16] = {};
    int32_t frames = 0;
    int32_t canvasWidth = -1, canvasHeight = -1;
    // The version of the file the descriptor opens.
    uint64_t device = 0, inode = 0;
    int64_t size = -1, modifiedNs = 0, changedNs = 0;
};

enum class Answer : uint32_t
{
    Image = 1,  // pixels in the shared memory sent along
    Header,
    Failed,     // the error text follows
    NeedFresh,  // this decoder cannot read the format any more: ask a fresh one
};

struct Reply
{
    uint32_t magic = 0x76657631;
    Answer answer = Answer::Failed;
    // Image
    int32_t width = 0, height = 0, bytesPerLine = 0, format = 0, denominator = 1, delayMs = 0;
    // Header
    int32_t readable = 0, pages = 0, animation = 0, stored = 0, transformation = 0, storedWidth = -1,
            storedHeight = -1;
    char readerFormat[16] = {};
    // ModuleHeader (width and height in storedWidth, storedHeight)
    int32_t bitsPerSample = 8, alpha = 0;
    // Lengths of what follows the reply, in this order.
    int32_t colours = 0;  // colour table entries (4 bytes each)
    int32_t iccBytes = 0; // the pixels' colour profile
    int32_t errorBytes = 0;  // UTF-8
    int32_t missingBytes = 0; // UTF-8: the sandbox layers this decoder runs without, once
    // Pixels sent in the packets after this one instead of in shared memory, where none can be
    // made (a file size limit applies to it too).
    int64_t inlineBytes = 0;
};
inline constexpr int kInlineChunk = 64 * 1024;

inline constexpr int kMaxColours = 256;
inline constexpr int kMaxIccBytes = 64 * 1024;
inline constexpr int kMaxTextBytes = 4096;
inline constexpr int kMaxReplyBytes = int(sizeof(Reply)) + kMaxColours * 4 + kMaxIccBytes + 2 * kMaxTextBytes;
} // namespace DecodeWire
