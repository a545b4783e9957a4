/*
 * Opens image files so that the bytes later decoded come from the same regular file that was
 * checked. Open(path) checks the name with stat, opens it without blocking, confirms with fstat
 * that the same inode was opened, then records a FileStamp and runs the container check. Share,
 * Open(SharedOpen), Adopt and Reopen pass that file to other holders, and the first three compare
 * stamps so a file changed in between is refused. Reader builds a QImageReader over the open file
 * for the checked format only, and Changed compares a fresh stamp with the stored one.
 */
#include "imagecontrol/ImageFile.h"

#include "imagecontrol/formats/FormatModule.h"
#include "platform/NativeName.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Times are folded into nanoseconds; device and inode give identity, so a replaced file with the
// same name and size still yields a different stamp.
FileStamp StampOf(const struct stat& st)
{
    FileStamp s;
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

// Turns an errno from stat or open into a message; a missing file and a missing directory on the
// way read the same.
QString OpenError(int error)
{
    switch (error)
    {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("The file does not exist.");
    case ELOOP:
        return QStringLiteral("The file cannot be opened: its name leads through a loop of symbolic links.");
    default:
        return QStringLiteral("The file cannot be opened: %1.")
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

} // namespace

int64_t CDescriptorSource::Read(int64_t off, void* buf, int64_t len) const
{
    // Reads never go past the size given at construction, even if the file has since grown.
    if (off < 0 || off >= m_size || len <= 0) return 0;
    int64_t done = 0;
    while (done < len && off + done < m_size)
    {
        const ssize_t n = ::pread(m_fd, static_cast<char*>(buf) + done, size_t(std::min(len - done, m_size - off - done)), off + done);
        // pread may return fewer bytes than asked, so it loops; an interrupted call retries, while
        // an error or end of file stops and returns the count so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

qint64 CImageFile::CancellableFile::readData(char* data, qint64 maxSize)
{
    // A read that fails ends the data instead (its reason kept): libtiff, told of a failed read
    // mid-strip, clears memory from one byte before its buffer.
    if (m_pCancel && m_pCancel->load())
    {
        setErrorString(QStringLiteral("The decode was cancelled."));
        return 0;
    }
    const qint64 n = QFile::readData(data, maxSize);
    // Failures reach the reader as 0, not -1; the first failure's text is kept in m_strFailure,
    // which Reader clears for each new reader.
    if (n < 0 && m_strFailure.isEmpty()) m_strFailure = errorString();
    return n < 0 ? 0 : n;
}

bool StampOfFile(const QString& path, FileStamp* stamp)
{
    struct stat st;
    // Follows symbolic links; the stamp is left untouched when stat fails.
    if (::stat(NativeName::FromText(path).constData(), &st) != 0) return false;
    *stamp = StampOf(st);
    return true;
}

void CImageFile::Close()
{
    // The reader goes before the file it reads from is closed; stamp, check and path are then
    // reset.
    m_reader.reset();
    m_file.close();
    m_check = ContainerCheck();
    m_stamp = FileStamp();
    m_strPath.clear();
}

bool CImageFile::Open(const QString& path, QString* error)
{
    Close();
    m_strPath = path;
    const auto fail = [&](const QString& text)
    {
        m_file.close();
        if (error) *error = text;
        return false;
    };
    const QByteArray native = NativeName::FromText(path);
    // Asked before opening: opening a device or a FIFO can block or act on the device.
    struct stat before;
    if (::stat(native.constData(), &before) != 0) return fail(OpenError(errno));
    if (!S_ISREG(before.st_mode)) return fail(QStringLiteral("Not a regular file."));
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(OpenError(errno));
    struct stat st;
    // Comparing device and inode with the earlier stat catches a name swapped between the two
    // calls.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != before.st_dev ||
        st.st_ino != before.st_ino)
    {
        ::close(fd);
        return fail(QStringLiteral("The file changed while it was being opened."));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The stamp comes from the opened descriptor, not the earlier stat of the name.
    m_stamp = StampOf(st);
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
    {
        ::close(fd);
        return fail(m_file.errorString());
    }
    const int dot = path.lastIndexOf(u'.');
    const QByteArray suffix =
        dot > path.lastIndexOf(u'/') ? path.mid(dot + 1).toLower().toLatin1() : QByteArray();
    // The check reads through the raw descriptor up to the stamped size and fixes the format
    // Reader will use; its reason becomes the error.
    m_check = CheckImageContainer(CDescriptorSource(fd, m_stamp.size), suffix);
    if (!m_check.ok) return fail(m_check.reason);
    return true;
}

SharedOpen::~SharedOpen()
{
    if (fd >= 0) ::close(fd);
}

std::shared_ptr<const SharedOpen> CImageFile::Share() const
{
    // Returns null when nothing is open or the duplicate fails; the duplicate is close-on-exec and
    // is closed by the SharedOpen destructor.
    if (!IsOpen()) return nullptr;
    auto shared = std::make_shared<SharedOpen>();
    shared->fd = ::fcntl(m_file.handle(), F_DUPFD_CLOEXEC, 0);
    if (shared->fd < 0) return nullptr;
    shared->path = m_strPath;
    shared->stamp = m_stamp;
    shared->check = m_check;
    return shared;
}

bool CImageFile::Open(const SharedOpen& shared, QString* error)
{
    Close();
    m_strPath = shared.path;
    const auto fail = [&](const QString& text)
    {
        m_file.close();
        if (error) *error = text;
        return false;
    };
    // The descriptor's own link in /proc opens the same inode with an offset of its own, even
    // when the name was since removed or given to another file; a duplicate would share the offset.
    int fd = -1;
    if (shared.fd >= 0)
        fd = ::open(QByteArray("/proc/self/fd/" + QByteArray::number(shared.fd)).constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    // Without a usable shared descriptor the name is opened again, and the stamp comparison below
    // decides whether it is still the same file.
    if (fd < 0) fd = ::open(NativeName::FromText(shared.path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(OpenError(errno));
    // Its change time moves when the name goes (a link less) or the modes change: only the
    // contents' marks count here.
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    FileStamp now = known ? StampOf(st) : FileStamp();
    now.changedNs = shared.stamp.changedNs;
    // Every stamp field except the change time must match the shared stamp.
    if (!known || now != shared.stamp)
    {
        ::close(fd);
        return fail(QStringLiteral("The file changed while it was being read."));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_stamp = shared.stamp;
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
    {
        ::close(fd);
        return fail(m_file.errorString());
    }
    m_check = shared.check;
    return true;
}

bool CImageFile::Adopt(int fd, const FileStamp& stamp, const ContainerCheck& check, QString* error)
{
    // Takes ownership of fd: each failure closes it, and on success the file closes it.
    Close();
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        if (error) *error = QStringLiteral("Not a regular file.");
        return false;
    }
    FileStamp now = StampOf(st);
    now.changedNs = stamp.changedNs;
    if (now != stamp)
    {
        ::close(fd);
        if (error) *error = QStringLiteral("The file changed while it was being read.");
        return false;
    }
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
    {
        ::close(fd);
        if (error) *error = m_file.errorString();
        return false;
    }
    m_stamp = stamp;
    m_check = check;
    return true;
}

int CImageFile::Reopen() const
{
    if (!m_file.isOpen()) return -1;
    // Returns a new descriptor with its own offset, owned by the caller, or -1 when nothing is
    // open or the open fails.
    return ::open(QByteArray("/proc/self/fd/" + QByteArray::number(m_file.handle())).constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
}

QImageReader* CImageFile::Reader()
{
    m_reader.reset();
    if (!IsOpen()) return nullptr;
    // The file is rewound and its failure text cleared, so the new reader starts at byte 0 with no
    // stale error.
    m_file.seek(0);
    m_file.m_strFailure.clear();
    FormatModules::PrepareReader(m_check.format); // a reader kept in a module is loaded on demand
    m_reader = std::make_unique<QImageReader>(&m_file, m_check.format);
    // Only the reader of the container that was checked may decode it.
    m_reader->setAutoDetectImageFormat(false);
    // Qt then applies the orientation stored in the file, matching the upright sizes the probes
    // report.
    m_reader->setAutoTransform(true);
    return m_reader.get();
}

bool CImageFile::Changed() const
{
    // False when nothing is open; true when fstat fails or any stamp field, change time included,
    // differs.
    if (!m_file.isOpen()) return false;
    struct stat st;
    return ::fstat(m_file.handle(), &st) != 0 || StampOf(st) != m_stamp;
}
