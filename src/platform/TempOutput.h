// New files written whole and then put in place, so no reader ever sees half of one. The data
// goes to an unnamed file in the destination's folder (O_TMPFILE) that vanishes by itself when
// the process dies; where the file system has none, to a hidden ".NAME.vev-XXXXXX" that is
// removed on SIGTERM, SIGINT and SIGHUP and swept by the next write into that folder once its
// writer is gone (each one is flock()ed while it is written).
#pragma once

#include "platform/FileOperations.h"

#include <QByteArray>

class CTempOutput
{
public:
    CTempOutput() = default;
    ~CTempOutput() { Discard(); }
    CTempOutput(const CTempOutput&) = delete;
    CTempOutput& operator=(const CTempOutput&) = delete;

    // A new empty file beside `destination`, with `mode` (before the umask); false with the
    // cause in *result.
    bool Open(const QByteArray& destination, mode_t mode, FileOpResult* result);
    int Fd() const { return m_fd; }
    // Writes all of `data`; false with the system's cause (EFBIG, ENOSPC, ...).
    bool Write(const char* data, size_t size, FileOpResult* result);
    // Flushes to the disk and closes: a failure here is a failed write.
    bool Finish(FileOpResult* result);
    // Gives the finished file the name `destination`: over whatever is there with `replace`
    // (a link is replaced itself, never written through), else only where nothing is.
    // On failure nothing is left of the file.
    FileOpResult Place(const QByteArray& destination, bool replace);
    // A file that holds the same bytes as the finished one, for checking: its name, or the
    // descriptor's path under /proc.
    QByteArray ReadablePath() const;
    void Discard();

    // Whether unnamed files are tried at all (tests of the named fallback turn them off).
    static void SetUnnamedAllowed(bool allowed);

private:
    int m_fd = -1;
    bool m_bNamed = false;
    QByteArray m_destination;
    QByteArray m_name;  // named fallback: the hidden file's name
    int m_lockFd = -1; // named fallback: the descriptor kept open (and locked) until placed
};

namespace FileOps
{
inline constexpr const char* kFolderDestination = "The destination is a folder, not a file.";

// Writes `data` as the whole new contents of `path`, named by its exact bytes: a regular file
// is replaced (keeping its permissions), a symbolic link is replaced by the file itself, a
// folder, pipe, device or socket is refused. Nothing changes when it fails.
FileOpResult WriteWholeFile(const QByteArray& path, const QByteArray& data);

// The folder part and the name part of a path as bytes.
QByteArray FolderOfPath(const QByteArray& path);
QByteArray NameOfPath(const QByteArray& path);

// Called once at start-up: a file-size limit makes writes fail with EFBIG instead of
// ending the process.
void IgnoreFileSizeSignal();
} // namespace FileOps
