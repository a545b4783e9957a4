/*
 * Registers CJxlHandler with Qt's image reading and lets the IFormatModule side read JPEG XL
 * headers with the parser the handler uses. The name "jxl" is accepted without a check. With no
 * name given, an open device is sniffed.
 */
#include "imagecontrol/formats/CJxlPlugin.h"

#include "imagecontrol/formats/CJxlHandler.h"
#include "imagecontrol/formats/JxlInfo.h"

QImageIOPlugin::Capabilities CJxlPlugin::capabilities(QIODevice* device, const QByteArray& format) const
{
    if (format == "jxl") return CanRead;
    // Any other format name, or a missing or closed device, gets no capability.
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

// The window reader already carries the data, so the byte source is not used.
QString CJxlPlugin::ReadHeader(ContainerWalk::CWindowReader& r, const CByteSource&, ModuleHeader* header)
{
    JxlHeader j;
    const QString problem = ReadJxlHeader(r, &j);
    // header is written only on success. The returned text is empty then and names the problem
    // otherwise.
    if (problem.isEmpty()) *header = {j.width, j.height, j.bitsPerSample, j.alpha};
    return problem;
}

#include "moc_CJxlPlugin.cpp"
