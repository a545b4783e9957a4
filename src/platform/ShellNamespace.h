// The folder namespace the tree shows: "Desktop" (the desktop folder, else home) holding its
// own sub-folders, "Home" and "Computer"; "Computer" has no path and holds "File System" (/)
// and the mounted volumes a user expects to see. Items are identified by identifier lists
// whose elements are: 'H' home, 'C' computer, 'R' the root file system, 'V'+mount point,
// 'F'+folder name in the file system's own bytes.
#pragma once

#include "platform/ShellPidl.h"

#include <QList>
#include <QString>

enum : unsigned
{
    SFGAO_GHOSTED = 0x00008000,
    SFGAO_LINK = 0x00010000,
    SFGAO_SHARE = 0x00020000,
    SFGAO_REMOVABLE = 0x02000000,
    SFGAO_FOLDER = 0x20000000,
    SFGAO_HASSUBFOLDER = 0x80000000,
};
enum : unsigned
{
    SHGDN_INFOLDER = 0x0001,
    SHGDN_INCLUDE_NONFILESYS = 0x2000,
};
enum
{
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
};

struct MountEntry
{
    QByteArray mountPoint;
    QByteArray fsType;
    QByteArray device;
};

class CShellNamespace
{
public:
    static QString PathFromIDList(LPCITEMIDLIST absolute);
    static QByteArray NativePathFromIDList(LPCITEMIDLIST absolute);
    // The list that names a file-system folder, under the Desktop when it lies there, else
    // under Computer > File System (or the volume that holds it).
    static LPITEMIDLIST IDListFromPath(const QString& path);

    static QByteArray DesktopNativePath();
    static QList<MountEntry> Mounts();
    static QList<MountEntry> UserVolumes();
    // The drive type of where `nativePath` really lies: symlinks are followed, but nothing on a
    // network or automounted file system is touched (those are remote). *mountPoint: its mount.
    static int DriveType(const QByteArray& nativePath, QByteArray* mountPoint = nullptr);
    // For tests only: mounts listed as if the mount table held them too.
    static void SetTestMounts(const QList<MountEntry>& mounts);
    // Folder names of a directory, no hidden entries; false when it cannot be read.
    // Remote folders are read on the mount's own thread under a time bound, so a dead mount cannot
    // freeze the caller; once a read of a mount is stuck, the next ones fail at once.
    static bool ListSubFolders(const QByteArray& nativePath, QList<QByteArray>& names, int timeoutMs = 2000);
    static bool IsRemovableDevice(const QByteArray& device);
    static bool HasSubFolder(const QByteArray& nativePath);
    // Natural, case-insensitive order of names.
    static int CompareNames(const QString& a, const QString& b);
};

class CEnumIDList;

// A folder of the namespace, reference counted as the tree's records expect.
class CShellFolder
{
public:
    static CShellFolder* Desktop(); // returns a new reference to the shared desktop folder

    void AddRef() { ++m_nRefs; }
    int Release();

    CShellFolder* BindToObject(LPCITEMIDLIST relative); // new reference, or null
    CEnumIDList* EnumObjects();                          // folders only, no hidden ones; or null
    bool GetDisplayNameOf(LPCITEMIDLIST relative, unsigned flags, STRRET* name);
    bool GetAttributesOf(LPCITEMIDLIST relative, unsigned* attributes);
    // Order of two children by name; negative, zero or positive.
    int CompareIDs(int column, LPCITEMIDLIST relative1, LPCITEMIDLIST relative2);
    // The kind of a child in this folder's order: Home, Computer, File System, volumes, folders.
    int SortRankOf(LPCITEMIDLIST relative) const;
    // Theme icon name of a child, open or closed.
    QString IconNameOf(LPCITEMIDLIST relative, bool open);

private:
    explicit CShellFolder(LPITEMIDLIST absolute) : m_pidl(absolute) {}
    ~CShellFolder() = default;
    CShellPidl m_pidl;
    int m_nRefs = 1;
};

class CEnumIDList
{
public:
    explicit CEnumIDList(QList<QByteArray> payloads) : m_payloads(std::move(payloads)) {}
    // Hands out the next relative list (caller frees it); false at the end.
    bool Next(LPITEMIDLIST* item);
    void Release() { delete this; }

private:
    QList<QByteArray> m_payloads;
    int m_nNext = 0;
};
