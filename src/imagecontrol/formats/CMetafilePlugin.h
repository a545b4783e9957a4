// Offers CMetafileHandler to Qt's image readers under "wmf" and "emf".
#pragma once

#include "imagecontrol/formats/FormatModule.h"

#include <QImageIOPlugin>

class CMetafilePlugin : public QImageIOPlugin, public IFormatModule
{
    Q_OBJECT
    Q_INTERFACES(IFormatModule)
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "metafile.json")

  public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};
