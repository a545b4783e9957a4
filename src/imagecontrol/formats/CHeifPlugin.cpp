/*
 * Plugs CHeifHandler into Qt's image reading and tells the IFormatModule side whether libheif can
 * decode HEVC or AV1 on this system. The names "heif" and "heic" are accepted without a check.
 * With no name given, an open device is sniffed with CHeifHandler::CanRead.
 */
#include "imagecontrol/formats/CHeifPlugin.h"

#include "imagecontrol/formats/CHeifHandler.h"

#include <libheif/heif.h>

QImageIOPlugin::Capabilities CHeifPlugin::capabilities(QIODevice* device, const QByteArray& format) const
{
    if (format == "heif" || format == "heic") return CanRead;
    // Any other explicit format name, or a missing or closed device, gets no capability.
    if (!format.isEmpty() || !device || !device->isOpen()) return {};
    return CHeifHandler::CanRead(device) ? CanRead : Capabilities();
}

QImageIOHandler* CHeifPlugin::create(QIODevice* device, const QByteArray& format) const
{
    auto* handler = new CHeifHandler;
    handler->setDevice(device);
    // A device sniffed without a format name is labelled "heif".
    handler->setFormat(format.isEmpty() ? QByteArray("heif") : format);
    return handler;
}

QString CHeifPlugin::DecoderProblem(bool avif) const
{
    // An empty string means the needed decoder is available; otherwise the message names the one
    // that is absent.
    if (heif_have_decoder_for_format(avif ? heif_compression_AV1 : heif_compression_HEVC)) return QString();
    return avif ? QStringLiteral("AVIF images cannot be shown: libheif has no AV1 decoder here.")
                : QStringLiteral("HEIC images cannot be shown: libheif has no HEVC decoder here.");
}

// Goes through the handler's call_once guard, so repeated calls initialise libheif only once.
void CHeifPlugin::PrepareLibrary() { CHeifHandler::InitLibrary(); }

#include "moc_CHeifPlugin.cpp"
