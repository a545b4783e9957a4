// The one way an image file reaches a decoder: opened by the file system's own bytes (so a
// name that is not valid UTF-8 opens the file it names and no other), only when it is a
// regular file, and handed to Qt's readers only after its container passed our check.
#pragma once

#include "imagecontrol/ContainerCheck.h"

#include <QFile>
#include <QImageReader>
#include <QString>

#include <atomic>
#include <memory>

// What identifies one version of a file: a rewrite changes its size or its times.
struct FileStamp
{
    quint64 device = 0, inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0, changedNs = 0;
    bool operator==(const FileStamp& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs &&
               changedNs == o.changedNs;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// The bytes of an open file, read with pread (the descriptor's offset stays where it is).
class CDescriptorSource : public CByteSource
{
  public:
    CDescriptorSource(int fd, int64_t size) : m_fd(fd), m_size(size) {}
    int64_t Size() const override { return m_size; }
    int Descriptor() const override { return m_fd; }
    int64_t Read(int64_t off, void* buf, int64_t len) const override;

  private:
    int m_fd;
    int64_t m_size;
};

// The stamp of the file a path names (links followed); false when there is none.
bool StampOfFile(const QString& path, FileStamp* stamp);

// What another thread needs to read the very file a CImageFile holds open, whatever happens to
// its name meanwhile: a duplicate of the descriptor, the version opened and its container check.
struct SharedOpen
{
    int fd = -1;
    QString path;
    FileStamp stamp;
    ContainerCheck check;
    SharedOpen() = default;
    SharedOpen(const SharedOpen&) = delete;
    SharedOpen& operator=(const SharedOpen&) = delete;
    ~SharedOpen();
};

class CImageFile
{
  public:
    // Opens and checks; false with the reason in *error. Size() is known whenever the file
    // itself could be opened, also when its contents were refused.
    bool Open(const QString& path, QString* error);
    // Opens the file `shared` holds anew (an offset of its own), trusting its check; fails when
    // the file was rewritten since that open.
    bool Open(const SharedOpen& shared, QString* error);
    // Takes over `fd`, a descriptor of the file another process opened and checked as `check`
    // says (in a decoder process, which opens nothing itself); `stamp` is the version it opened.
    bool Adopt(int fd, const FileStamp& stamp, const ContainerCheck& check, QString* error);
    // A descriptor with an offset of its own for the same open file (for another process);
    // -1 when nothing is open.
    int Reopen() const;
    // The reader the last Reader() made, still where it was left; null when there is none.
    QImageReader* CurrentReader() const { return m_reader.get(); }
    // For a decode on another thread; null when nothing is open.
    std::shared_ptr<const SharedOpen> Share() const;
    void Close();
    bool IsOpen() const { return m_file.isOpen() && m_check.ok; }
    qint64 Size() const { return m_stamp.size; }
    const FileStamp& Stamp() const { return m_stamp; }
    const ContainerCheck& Check() const { return m_check; }
    // A reader over the checked container from its first byte, turning photos upright. The
    // reader belongs to this object and is replaced by the next call.
    QImageReader* Reader();
    // True when the file on disk has changed since it was opened (rewritten, grown, shrunk).
    bool Changed() const;
    // Once *cancel is set, the file ends for its readers, so a decode in progress stops at its
    // next read.
    void SetCancel(const std::atomic<bool>* cancel) { m_file.m_pCancel = cancel; }
    const std::atomic<bool>* Cancel() const { return m_file.m_pCancel; }
    // Why a read of the last Reader() failed (the reader saw the file end there); empty when none did.
    const QString& ReadFailure() const { return m_file.m_strFailure; }
    // The open descriptor, for decoders that read with pread (-1 when closed).
    int Handle() const { return m_file.handle(); }

  private:
    struct CancellableFile : QFile
    {
        const std::atomic<bool>* m_pCancel = nullptr;
        QString m_strFailure;

      protected:
        qint64 readData(char* data, qint64 maxSize) override;
    };
    QString m_strPath;
    CancellableFile m_file;
    FileStamp m_stamp;
    ContainerCheck m_check;
    std::unique_ptr<QImageReader> m_reader;
};
