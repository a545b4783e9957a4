/*
 * Builds identifier lists and their owners on a malloc-based allocator that stores each block's
 * size in front of it. Every list made here (concatenation, single element, copy) comes from
 * CShellAllocator::Alloc. CShellPidl owns one such list and hands it back through Free when it is
 * replaced or destroyed. Acquire and Release only move a process-wide user count around each
 * allocator call. CShellString keeps a copy of the relative list a display name was asked for, so
 * that an offset answer can still be read, and frees a wide-string answer when it is cleared.
 */
#include "platform/ShellPidl.h"

#include "platform/ShellNamespace.h"

#include <QList>
#include <cstdlib>
#include <cstring>

namespace
{
// Number of current allocator users; Release never takes it below zero.
int g_nAllocatorRefs = 0;
} // namespace

void CShellAllocator::Acquire() { ++g_nAllocatorRefs; }
void CShellAllocator::Release()
{
    if (g_nAllocatorRefs > 0) --g_nAllocatorRefs;
}
int CShellAllocator::RefCount() { return g_nAllocatorRefs; }

// Each block carries its size in front of it, so GetSize can answer.
void* CShellAllocator::Alloc(size_t size)
{
    // One size_t header sits before the caller's bytes: Alloc(10) mallocs 10 + sizeof(size_t) and
    // returns the address just past the header, so Free and GetSize accept only pointers that came
    // from Alloc.
    auto* block = static_cast<size_t*>(std::malloc(size + sizeof(size_t)));
    if (!block) return nullptr;
    *block = size;
    return block + 1;
}

void CShellAllocator::Free(void* p)
{
    if (p) std::free(static_cast<size_t*>(p) - 1);
}

size_t CShellAllocator::GetSize(const void* p)
{
    return p ? *(static_cast<const size_t*>(p) - 1) : 0;
}

// Adds each element's count until a zero count is met; elements of 5 and 7 bytes give 12, without
// the 2-byte terminator. It relies on that terminator to stop.
unsigned PidlSize(LPCITEMIDLIST list)
{
    if (!list) return 0;
    unsigned total = 0;
    auto* p = reinterpret_cast<const uint8_t*>(list);
    for (;;)
    {
        uint16_t cb;
        std::memcpy(&cb, p, 2);
        if (cb == 0) break;
        total += cb;
        p += cb;
    }
    return total;
}

// Null both for an empty list and when the first element is already the last, so a walk built on
// it stops on the last element, never on the terminator.
LPITEMIDLIST PidlNext(LPCITEMIDLIST list)
{
    if (!list) return nullptr;
    uint16_t cb;
    std::memcpy(&cb, list, 2);
    if (cb == 0) return nullptr;
    auto* next = reinterpret_cast<const uint8_t*>(list) + cb;
    uint16_t nextCb;
    std::memcpy(&nextCb, next, 2);
    return nextCb == 0 ? nullptr : reinterpret_cast<LPITEMIDLIST>(const_cast<uint8_t*>(next));
}

LPITEMIDLIST PidlLast(LPCITEMIDLIST list)
{
    if (!list) return nullptr;
    LPCITEMIDLIST last = list;
    for (LPITEMIDLIST n = PidlNext(list); n; n = PidlNext(n)) last = n;
    return const_cast<LPITEMIDLIST>(last);
}

// Room for both runs plus a 2-byte terminator: sizes 12 and 5 give a 19-byte block, zeroed at
// offsets 17 and 18.
LPITEMIDLIST PidlConcat(LPCITEMIDLIST list1, LPCITEMIDLIST list2)
{
    if (!list1 && !list2) return nullptr;
    const unsigned s1 = PidlSize(list1), s2 = PidlSize(list2);
    CShellAllocator::Acquire();
    auto* out = static_cast<uint8_t*>(CShellAllocator::Alloc(s1 + s2 + 2));
    CShellAllocator::Release();
    if (!out) return nullptr;
    if (s1) std::memcpy(out, list1, s1);
    if (s2) std::memcpy(out + s1, list2, s2);
    out[s1 + s2] = 0;
    out[s1 + s2 + 1] = 0;
    return reinterpret_cast<LPITEMIDLIST>(out);
}

LPITEMIDLIST PidlFromElement(const QByteArray& payload)
{
    // The count includes its own 2 bytes and must fit in 16 bits, so a payload is at most 65533
    // bytes; payload "H" gets count 3 and a 5-byte block.
    if (payload.size() > 0xFFFF - 2) return nullptr;
    const uint16_t cb = uint16_t(payload.size() + 2);
    CShellAllocator::Acquire();
    auto* out = static_cast<uint8_t*>(CShellAllocator::Alloc(cb + 2u));
    CShellAllocator::Release();
    if (!out) return nullptr;
    std::memcpy(out, &cb, 2);
    std::memcpy(out + 2, payload.constData(), size_t(payload.size()));
    out[cb] = 0;
    out[cb + 1] = 0;
    return reinterpret_cast<LPITEMIDLIST>(out);
}

LPITEMIDLIST PidlCopy(LPCITEMIDLIST list)
{
    if (!list) return nullptr;
    CShellAllocator::Acquire();
    // Sized from the content, so interior lists (a last element) copy as well as owned ones.
    const size_t size = PidlSize(list) + 2;
    void* out = CShellAllocator::Alloc(size);
    if (out) std::memcpy(out, list, size);
    CShellAllocator::Release();
    return static_cast<LPITEMIDLIST>(out);
}

QList<QByteArray> PidlElements(LPCITEMIDLIST list)
{
    QList<QByteArray> out;
    if (!list) return out;
    auto* p = reinterpret_cast<const uint8_t*>(list);
    for (;;)
    {
        uint16_t cb;
        std::memcpy(&cb, p, 2);
        // A count of 0 or 1 ends the walk, so a malformed count of 1 cannot loop forever on the
        // same spot.
        if (cb < 2) break;
        out.append(QByteArray(reinterpret_cast<const char*>(p + 2), cb - 2));
        p += cb;
    }
    return out;
}

// Copies deep through PidlCopy; the move constructor takes the pointer and leaves the source
// empty.
CShellPidl::CShellPidl(const CShellPidl& other) : TSharedObject(PidlCopy(other.m_p)) {}
CShellPidl::CShellPidl(CShellPidl&& other) noexcept : TSharedObject(other.m_p) { other.m_p = nullptr; }
// Takes its argument by value, so the copy or move happens there; after the swap, the argument's
// destructor frees the old list.
CShellPidl& CShellPidl::operator=(CShellPidl other) noexcept
{
    std::swap(m_p, other.m_p);
    return *this;
}

CShellPidl::~CShellPidl() { Attach(nullptr); }

void CShellPidl::Attach(LPITEMIDLIST owned)
{
    if (m_p)
    {
        CShellAllocator::Acquire();
        CShellAllocator::Free(m_p);
        CShellAllocator::Release();
    }
    m_p = owned;
}

// Gives up ownership without freeing; the caller must return the list to the allocator.
LPITEMIDLIST CShellPidl::Detach()
{
    LPITEMIDLIST p = m_p;
    m_p = nullptr;
    return p;
}

QString CShellPidl::GetPath() const { return CShellNamespace::PathFromIDList(m_p); }
QByteArray CShellPidl::GetNativePath() const { return CShellNamespace::NativePathFromIDList(m_p); }

CShellString::~CShellString() { ClearStrRet(); }

// Drops any earlier answer first, and keeps its own copy of `relative` so that an offset answer
// stays readable after the caller frees its list.
STRRET* CShellString::PrepareStrRet(LPCITEMIDLIST relative, unsigned requestedType)
{
    ClearStrRet();
    m_pidl.Attach(PidlCopy(relative));
    m_strret.uType = requestedType;
    return &m_strret;
}

QString CShellString::ToString() const
{
    switch (m_strret.uType)
    {
    case STRRET_WSTR:
        return m_strret.pOleStr ? QString::fromUtf16(m_strret.pOleStr) : QString();
    case STRRET_OFFSET:
    {
        // Reads no further than the end of the held list: offset 4 in a 12-byte list reads at most
        // 8 bytes, stopping sooner at a zero byte.
        const unsigned size = PidlSize(m_pidl.Get());
        if (!m_pidl.Get() || m_strret.uOffset >= size) return QString();
        auto* base = reinterpret_cast<const char*>(m_pidl.Get());
        return QString::fromUtf8(base + m_strret.uOffset, int(qstrnlen(base + m_strret.uOffset, size - m_strret.uOffset)));
    }
    case STRRET_CSTR:
        return QString::fromUtf8(m_strret.cStr, int(qstrnlen(m_strret.cStr, sizeof m_strret.cStr)));
    default:
        return QString();
    }
}

void CShellString::ClearStrRet()
{
    // Only a wide-string answer owns memory; the reset STRRET has type 0 with a null pointer,
    // which frees nothing next time.
    if (m_strret.uType == STRRET_WSTR && m_strret.pOleStr)
    {
        CShellAllocator::Acquire();
        CShellAllocator::Free(m_strret.pOleStr);
        CShellAllocator::Release();
    }
    m_strret = STRRET{};
}

// A wide string gets size + 1 UTF-16 units from the allocator, terminator included. Any other
// requested type is stored as a short text, cut to 259 UTF-8 bytes so the terminator fits in the
// 260.
void SetStrRet(STRRET* ret, const QString& text)
{
    if (!ret) return;
    if (ret->uType == STRRET_WSTR)
    {
        CShellAllocator::Acquire();
        auto* w = static_cast<char16_t*>(CShellAllocator::Alloc(size_t(text.size() + 1) * sizeof(char16_t)));
        CShellAllocator::Release();
        if (!w) return;
        std::memcpy(w, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        w[text.size()] = 0;
        ret->pOleStr = w;
    }
    else
    {
        ret->uType = STRRET_CSTR;
        const QByteArray u = text.toUtf8().left(259);
        std::memcpy(ret->cStr, u.constData(), size_t(u.size()));
        ret->cStr[u.size()] = 0;
    }
}
