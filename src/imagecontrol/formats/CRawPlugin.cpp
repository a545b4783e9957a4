// Built into the program: the plugin registers itself as a static one.
#define QT_STATICPLUGIN
#include "imagecontrol/formats/CRawPlugin.h"

#include "imagecontrol/formats/CRawHandler.h"
#include "imagecontrol/formats/PhotoFormats.h"

QImageIOPlugin::Capabilities CRawPlugin::capabilities(QIODevice*, const QByteArray& format) const
{
    // Named only: raw files have no signature of their own (most are TIFF inside).
    return format == "raw" || PhotoFormats::IsRawSuffix(format) ? CanRead : Capabilities();
}

QImageIOHandler* CRawPlugin::create(QIODevice* device, const QByteArray&) const
{
    auto* handler = new CRawHandler;
    handler->setDevice(device);
    handler->setFormat("raw");
    return handler;
}

#include "moc_CRawPlugin.cpp"
