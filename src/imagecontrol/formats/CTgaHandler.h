// Offers TgaImage to Qt's image readers under "targa" (Qt's own "tga" plugin reads only some
// TGA files; ours reads them all).
#pragma once

#include <QImageIOHandler>
#include <QImageIOPlugin>

class CTgaHandler : public QImageIOHandler
{
  public:
    bool canRead() const override;
    bool read(QImage* image) override;
    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;
};

class CTgaPlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "targa.json")

  public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};
