// Item identifier lists: runs of elements, each starting with a 16-bit byte count that
// includes the count itself, ended by a count of 0. Owned lists come from the shell
// allocator and go back to it.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

struct SHITEMID
{
    uint16_t cb;
    uint8_t abID[1];
};
struct ITEMIDLIST
{
    SHITEMID mkid;
};
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

// Process-wide allocator shared by every owner of a list: acquired around each use.
class CShellAllocator
{
public:
    static void Acquire();
    static void Release();
    static int RefCount();
    static void* Alloc(size_t size);
    static void Free(void* p);
    static size_t GetSize(const void* p);
};

// Element count of a list without its terminator; 0 for null.
unsigned PidlSize(LPCITEMIDLIST list);
// The element after the first, or null at the end.
LPITEMIDLIST PidlNext(LPCITEMIDLIST list);
// The last element (the list itself when it has no second element).
LPITEMIDLIST PidlLast(LPCITEMIDLIST list);
// A new list holding the elements of both; null arguments count as empty; null when both are.
LPITEMIDLIST PidlConcat(LPCITEMIDLIST list1, LPCITEMIDLIST list2);
// A new list made of one element with the given payload.
LPITEMIDLIST PidlFromElement(const QByteArray& payload);
// A fresh copy (allocator GetSize, Alloc, byte copy); null for null.
LPITEMIDLIST PidlCopy(LPCITEMIDLIST list);
// The elements' payloads, in order.
QList<QByteArray> PidlElements(LPCITEMIDLIST list);

// Owns one list; frees it through the allocator.
template <class T> class TSharedObject
{
public:
    TSharedObject() = default;
    explicit TSharedObject(T* p) : m_p(p) {}
    T* Get() const { return m_p; }
    bool IsEmpty() const { return m_p == nullptr; }

protected:
    T* m_p = nullptr;
};

class CShellPidl : public TSharedObject<ITEMIDLIST>
{
public:
    CShellPidl() = default;
    explicit CShellPidl(LPITEMIDLIST owned) : TSharedObject(owned) {}
    CShellPidl(const CShellPidl& other);
    CShellPidl(CShellPidl&& other) noexcept;
    CShellPidl& operator=(CShellPidl other) noexcept;
    virtual ~CShellPidl();

    void Attach(LPITEMIDLIST owned);
    LPITEMIDLIST Detach();
    // File-system path of the item; empty when it is not a file-system object.
    QString GetPath() const;
    QByteArray GetNativePath() const;
};

// Receives a display name from a folder: as a wide string, as an offset into the
// relative identifier the name was asked for, or as a short text held inside.
enum { STRRET_WSTR = 0, STRRET_OFFSET = 1, STRRET_CSTR = 2 };
struct STRRET
{
    unsigned uType = 0;
    char16_t* pOleStr = nullptr; // STRRET_WSTR, allocator memory
    unsigned uOffset = 0;        // STRRET_OFFSET
    char cStr[260] = {};         // STRRET_CSTR
};

class CShellString
{
public:
    CShellString() = default;
    CShellString(const CShellString&) = delete;
    CShellString& operator=(const CShellString&) = delete;
    virtual ~CShellString();

    STRRET* PrepareStrRet(LPCITEMIDLIST relative, unsigned requestedType);
    QString ToString() const;
    void ClearStrRet();

private:
    CShellPidl m_pidl;
    STRRET m_strret;
};

// Stores a QString into a STRRET as its requested type asks.
void SetStrRet(STRRET* ret, const QString& text);
