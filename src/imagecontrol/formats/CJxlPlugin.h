// Offers CJxlHandler to Qt's image readers under "jxl".
#pragma once

#include "imagecontrol/formats/FormatModule.h"

#include <QImageIOPlugin>

// Qt finds this plugin through the metadata in jxl.json. As an IFormatModule it also answers
// header queries for JPEG XL.
class CJxlPlugin : public QImageIOPlugin, public IFormatModule
{
    Q_OBJECT
    Q_INTERFACES(IFormatModule)
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "jxl.json")

  public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
    // Fills a ModuleHeader from the JPEG XL header and returns an empty string on success.
    QString ReadHeader(ContainerWalk::CWindowReader& r, const CByteSource& source, ModuleHeader* header) override;
};
