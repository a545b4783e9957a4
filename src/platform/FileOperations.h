// Deleting, copying and moving one file without ever losing data. Paths are the file system's
// own bytes, so a name that is not valid text is acted on as it is. A copy is written to a
// temporary file beside the destination and renamed into place only when it is complete and
// flushed; any failure leaves the source and an old destination exactly as they were.
#pragma once

#include <QByteArray>
#include <QString>

struct stat;

struct FileOpResult
{
    bool ok = true;
    int error = 0;     // errno of the failing call; 0 when one of our own checks refused
    QString message;   // the system's text for the cause, or the refusal
    QByteArray path;   // the file or folder the failure concerns

    explicit operator bool() const { return ok; }
    // The cause, then the path on a line of its own.
    QString Text() const;

    static FileOpResult Failure(int error, const QByteArray& path);
    static FileOpResult Refusal(const QString& message, const QByteArray& path);
};

namespace FileOps
{
inline constexpr const char* kSameFile = "The source and the destination are the same file.";
inline constexpr const char* kNotRegularSource = "The source is not a regular file.";
inline constexpr const char* kSpecialDestination = "The destination is a device or a pipe, not a file.";
inline constexpr const char* kSourceChanged = "The source changed while it was copied; nothing was moved.";
inline constexpr const char* kVerifyFailed = "The copy does not match the source; nothing was moved.";

// Both paths name one file (same device and inode, through links or any spelling).
bool SameFile(const QByteArray& a, const QByteArray& b);
// Something exists at the path (a dangling link counts).
bool Exists(const QByteArray& path);
// The path's attributes can be read (a folder, or anything else that exists).
bool AttributesReadable(const QByteArray& path);

// Removes a file (a link is removed, not what it points to). Folders are refused.
FileOpResult Delete(const QByteArray& path);
// Copies a regular file's contents, mode and times; replaces an existing destination file
// only with `replace`.
FileOpResult Copy(const QByteArray& source, const QByteArray& destination, bool replace);
// Renames on one file system; across file systems copies, verifies, then removes the source.
// An existing destination makes it fail.
FileOpResult Move(const QByteArray& source, const QByteArray& destination);
// Move after the user agreed to replace an existing destination: a rename over it on one file
// system; across file systems a verified copy beside it is renamed over it and the source
// removed after. A failure at any step leaves the source and the old destination as they were.
FileOpResult MoveReplacing(const QByteArray& source, const QByteArray& destination);
// Creates a folder and any missing parents.
FileOpResult CreateFolder(const QByteArray& path);
// Reads a whole regular file, never blocking on a pipe or device; *st describes it. A file
// larger than `maxBytes` is not read: *bytes stays empty (its size is in *st).
FileOpResult ReadRegularFile(const QByteArray& path, qint64 maxBytes, QByteArray* bytes, struct stat* st);
// Renames within one file system, never over an existing name: 0 or the errno.
int RenameWithoutReplacing(const QByteArray& from, const QByteArray& to);
// Makes a rename or a new file in the path's folder durable.
void SyncFolderOf(const QByteArray& path);

// "folder/name", with one separator whatever the folder ends with.
QString JoinPath(const QString& folder, const QString& name);
} // namespace FileOps
