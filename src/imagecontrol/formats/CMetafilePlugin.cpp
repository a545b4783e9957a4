/*
 * Registers CMetafileHandler for "wmf" and "emf". Named formats are accepted as given, and open
 * devices with no name are sniffed with CMetafileHandler::FormatOf.
 */
#include "imagecontrol/formats/CMetafilePlugin.h"

#include "imagecontrol/formats/CMetafileHandler.h"

QImageIOPlugin::Capabilities CMetafilePlugin::capabilities(QIODevice* device, const QByteArray& format) const
{
    if (format == "wmf" || format == "emf") return CanRead;
    if (!format.isEmpty() || !device || !device->isOpen()) return {};
    // Any other explicit name, or a missing or closed device, gets no capability.
    return CMetafileHandler::FormatOf(device).isEmpty() ? Capabilities() : CanRead;
}

QImageIOHandler* CMetafilePlugin::create(QIODevice* device, const QByteArray& format) const
{
    auto* handler = new CMetafileHandler;
    handler->setDevice(device);
    // With no name given, the handler is labelled from the bytes as wmf or emf.
    handler->setFormat(format.isEmpty() ? CMetafileHandler::FormatOf(device) : format);
    return handler;
}

#include "moc_CMetafilePlugin.cpp"
