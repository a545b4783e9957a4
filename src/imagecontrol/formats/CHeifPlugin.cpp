// Built into the program: the plugin registers itself as a static one.
#define QT_STATICPLUGIN
#include "imagecontrol/formats/CHeifPlugin.h"

#include "imagecontrol/formats/CHeifHandler.h"

QImageIOPlugin::Capabilities CHeifPlugin::capabilities(QIODevice* device, const QByteArray& format) const
{
    if (format == "heif" || format == "heic") return CanRead;
    if (!format.isEmpty() || !device || !device->isOpen()) return {};
    return CHeifHandler::CanRead(device) ? CanRead : Capabilities();
}

QImageIOHandler* CHeifPlugin::create(QIODevice* device, const QByteArray& format) const
{
    auto* handler = new CHeifHandler;
    handler->setDevice(device);
    handler->setFormat(format.isEmpty() ? QByteArray("heif") : format);
    return handler;
}

#include "moc_CHeifPlugin.cpp"
