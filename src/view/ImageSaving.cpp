/*
 * Saves the shown image to a path whose extension chooses the format. The save either runs in one
 * call through the image control or is split in two: PrepareSave runs on the control's thread and
 * captures a pixel source, and WritePreparedSave later scales, encodes and writes using only those
 * prepared values. DestinationWritable checks the target folder beforehand by creating a temporary
 * file and removing it.
 */
#include "view/ImageSaving.h"

#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageWriter.h"
#include "imagecontrol/ImageLimits.h"
#include "platform/FileOperations.h"
#include "platform/NativeName.h"
#include "view/SaveAsRules.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

bool SaveThroughControl(CVevivedUdi& control, const SaveChoice& choice, QString* reason)
{
    const QString extension = SaveAs::ExtensionOf(choice.path);
    // A negative type means the extension maps to no save format, so nothing reaches the control.
    const int type = SaveAs::SaveTypeFor(extension);
    if (type < 0)
    {
        if (reason) *reason = QStringLiteral("No image format is saved with the extension '%1'.").arg(extension);
        return false;
    }
    bool ok = false;
    // The JPEG-specific call is used only when a quality was chosen. A JPEG with quality -1 goes
    // through SaveImage with the format's own defaults.
    if (type == SaveJpg && choice.quality != -1)
    {
        // Out-of-range qualities are pulled into 1..100, so 0 becomes 1 and 150 becomes 100.
        const short quality = short(std::clamp(choice.quality, 1, 100));
        ok = choice.resize ? control.SaveJpegSized(choice.path, quality, choice.width, choice.height)
                           : control.SaveJpeg(choice.path, quality);
    }
    else
    {
        ok = choice.resize ? control.SaveImageSized(choice.path, short(type), choice.width, choice.height)
                           : control.SaveImage(choice.path, short(type));
    }
    if (!ok && reason)
    {
        *reason = control.LastError();
        // The control's last error is overwritten when no image is loaded, because then the
        // missing image is the real cause.
        if (!control.HasImage()) *reason = QStringLiteral("There is no image to save.");
    }
    return ok;
}

bool PrepareSave(CVevivedUdi& control, const SaveChoice& choice, PreparedSave* prepared, QString* reason)
{
    const QString extension = SaveAs::ExtensionOf(choice.path);
    const int type = SaveAs::SaveTypeFor(extension);
    if (type < 0)
    {
        if (reason) *reason = QStringLiteral("No image format is saved with the extension '%1'.").arg(extension);
        return false;
    }
    prepared->path = choice.path;
    prepared->code = type;
    // For example, JPEG with quality 150 stores 100. Any other format, or JPEG with no chosen
    // quality, stores kDefaultSaveJpegQuality.
    prepared->quality = type == SaveJpg && choice.quality != -1 ? std::clamp(choice.quality, 1, 100) : kDefaultSaveJpegQuality;
    prepared->size = choice.resize ? QSize(choice.width, choice.height) : QSize();
    // The full pixels are decoded by the worker unless they are at hand.
    prepared->pixels = control.ShownImageJob();
    // A null pixel source means nothing can be written later, so preparation fails now rather than
    // on the worker.
    if (!prepared->pixels)
    {
        if (reason) *reason = control.HasImage() ? control.LastError() : QStringLiteral("There is no image to save.");
        return false;
    }
    return true;
}

bool WritePreparedSave(const PreparedSave& prepared, QString* reason)
{
    QImage image = prepared.image;
    // A ready image wins; the pixel source is called only when the image is null, and its error
    // text becomes the reason.
    if (image.isNull() && prepared.pixels)
    {
        QString error;
        image = prepared.pixels(&error);
        if (image.isNull())
        {
            if (reason) *reason = error;
            return false;
        }
    }
    if (prepared.size.isValid() && prepared.size != image.size())
    {
        // A requested size that is empty, or whose width times height exceeds the pixel limit,
        // fails before any scaling. The product is taken in 64 bits so large sides cannot
        // overflow.
        if (prepared.size.isEmpty() || qint64(prepared.size.width()) * prepared.size.height() > ImageLimits::kMaxImagePixels)
            return false;
        image = image.scaled(prepared.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QString error;
    const bool ok = WriteImageFile(image, prepared.path, prepared.code, prepared.quality, &error);
    if (!ok && reason) *reason = error;
    return ok;
}

bool DestinationWritable(const QString& path, QString* reason)
{
    QByteArray folder = NativeName::FromText(path);
    const int slash = int(folder.lastIndexOf('/'));
    // For "/a/b.jpg" the folder is "/a", for "/b.jpg" it is "/", and for "b.jpg" it is the current
    // directory ".".
    folder = slash < 0 ? QByteArrayLiteral(".") : slash == 0 ? QByteArrayLiteral("/") : folder.left(slash);
    // A file of our own made and removed at once: permissions, ACLs and read-only mounts alike.
    QByteArray probe = folder + "/.vev-probe-XXXXXX";
    // mkstemp replaces the trailing XXXXXX in the buffer itself, so the resulting name is then
    // used for the unlink.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
    {
        if (reason) *reason = FileOpResult::Failure(errno, folder).Text();
        return false;
    }
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}
