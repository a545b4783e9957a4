// Built into the program: the plugin registers itself as a static one.
#define QT_STATICPLUGIN
#include "imagecontrol/formats/CTgaHandler.h"

#include "imagecontrol/formats/TgaImage.h"

#include <QIODevice>
#include <QImage>
#include <QVariant>

bool CTgaHandler::canRead() const
{
    return device() && TgaImage::SizeOf(device()->peek(18)).isValid();
}

bool CTgaHandler::read(QImage* image)
{
    if (!canRead()) return false;
    const QByteArray file = device()->readAll();
    QString error;
    const QImage decoded = TgaImage::Decode(file, &error);
    if (decoded.isNull()) return false;
    *image = decoded;
    return true;
}

bool CTgaHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ImageFormat;
}

QVariant CTgaHandler::option(ImageOption option) const
{
    if (!device()) return {};
    if (option == Size) return TgaImage::SizeOf(device()->peek(18));
    if (option == ImageFormat) return QImage::Format_ARGB32;
    return {};
}

QImageIOPlugin::Capabilities CTgaPlugin::capabilities(QIODevice*, const QByteArray& format) const
{
    // TGA has no signature: only a caller that checked the file names this reader.
    return format == "targa" ? CanRead : Capabilities();
}

QImageIOHandler* CTgaPlugin::create(QIODevice* device, const QByteArray&) const
{
    auto* handler = new CTgaHandler;
    handler->setDevice(device);
    handler->setFormat("targa");
    return handler;
}

#include "moc_CTgaHandler.cpp"
