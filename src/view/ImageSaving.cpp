#include "view/ImageSaving.h"

#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageWriter.h"
#include "view/SaveAsRules.h"

bool SaveThroughControl(CVevivedUdi& control, const SaveChoice& choice, QString* reason)
{
    const QString extension = SaveAs::ExtensionOf(choice.path);
    const int type = SaveAs::SaveTypeFor(extension);
    if (type < 0)
    {
        if (reason) *reason = QStringLiteral("No image format is saved with the extension '%1'.").arg(extension);
        return false;
    }
    bool ok = false;
    if (type == SaveJpg && choice.quality != -1)
    {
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
        if (!control.HasImage()) *reason = QStringLiteral("There is no image to save.");
    }
    return ok;
}
