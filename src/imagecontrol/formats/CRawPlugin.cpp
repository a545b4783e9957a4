/*
 * Lets Qt read camera raw files through CRawHandler and reports a raw file's header. Files are
 * matched by format name or raw suffix only, and the device is never probed. ReadHeader reports
 * the raw size as 16-bit samples without alpha.
 */
#include "imagecontrol/formats/CRawPlugin.h"

#include "imagecontrol/formats/CRawHandler.h"
#include "imagecontrol/formats/RawFile.h"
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

QString CRawPlugin::ReadHeader(ContainerWalk::CWindowReader&, const CByteSource& source, ModuleHeader* header)
{
    RawHeader raw;
    const QString problem = ReadRawHeader(source, &raw);
    // *header is written only when ReadRawHeader reports no problem; otherwise it keeps what the
    // caller put there.
    if (problem.isEmpty()) *header = {raw.width, raw.height, 16, false};
    return problem;
}

#include "moc_CRawPlugin.cpp"
