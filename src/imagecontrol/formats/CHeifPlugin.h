// Offers CHeifHandler to Qt's image readers under "heif" and "heic" (AVIF too, named "heif", when
// libavif is missing).
#pragma once

#include "imagecontrol/formats/FormatModule.h"

#include <QImageIOPlugin>

class CHeifPlugin : public QImageIOPlugin, public IFormatModule
{
    Q_OBJECT
    Q_INTERFACES(IFormatModule)
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "heif.json")

  public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
    QString DecoderProblem(bool avif) const override;
    void PrepareLibrary() override;
};
