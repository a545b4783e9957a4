// Offers CAvifHandler to Qt's image readers under "avif".
#pragma once

#include "imagecontrol/formats/FormatModule.h"

#include <QImageIOPlugin>

// Qt finds this plugin through the metadata in avif.json. It only ever reports reading capability,
// and only for the "avif" format.
class CAvifPlugin : public QImageIOPlugin, public IFormatModule
{
    Q_OBJECT
    Q_INTERFACES(IFormatModule)
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "avif.json")

  public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    // Every handler made here is labelled "avif", whatever format was passed in.
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};
