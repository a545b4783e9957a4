/*
 * Hands out CAvifHandler readers only when a caller names the "avif" format; the device is never
 * inspected here, so content sniffing never selects this plugin.
 */
#include "imagecontrol/formats/CAvifPlugin.h"

#include "imagecontrol/formats/CAvifHandler.h"

QImageIOPlugin::Capabilities CAvifPlugin::capabilities(QIODevice*, const QByteArray& format) const
{
    return format == "avif" ? CanRead : Capabilities();
}

QImageIOHandler* CAvifPlugin::create(QIODevice* device, const QByteArray&) const
{
    auto* handler = new CAvifHandler;
    handler->setDevice(device);
    handler->setFormat("avif");
    return handler;
}

#include "moc_CAvifPlugin.cpp"
