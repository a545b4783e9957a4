// Built into the program: the plugin registers itself as a static one.
#define QT_STATICPLUGIN
#include "imagecontrol/formats/CJxlPlugin.h"

#include "imagecontrol/formats/CJxlHandler.h"

QImageIOPlugin::Capabilities CJxlPlugin::capabilities(QIODevice* device, const QByteArray& format) const
{
    if (format == "jxl") return CanRead;
    if (!format.isEmpty() || !device || !device->isOpen()) return {};
    return CJxlHandler::CanRead(device) ? CanRead : Capabilities();
}

QImageIOHandler* CJxlPlugin::create(QIODevice* device, const QByteArray&) const
{
    auto* handler = new CJxlHandler;
    handler->setDevice(device);
    handler->setFormat("jxl");
    return handler;
}

#include "moc_CJxlPlugin.cpp"
