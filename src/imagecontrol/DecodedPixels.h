// The pixels a decoder sends, as an image of the window's process: the sealed shared memory
// mapped as the image's own memory, or (where no shared memory could be made) the packets
// that follow the reply. Everything the reply says is checked before it is used.
#pragma once

#include "imagecontrol/DecodeWire.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace DecodedPixels
{
// The image of reply `r`, whose colour table and profile are in `tail`, from the shared memory
// `fd`; null with the reason in *error when the reply or the memory does not hold up.
QImage Map(const DecodeWire::Reply& r, const QByteArray& tail, int fd, QString* error);
// The same from the packets that follow the reply on `socket`.
QImage Receive(int socket, const DecodeWire::Reply& r, const QByteArray& tail, QString* error);
// "The image could not be decoded safely." with the cause.
QString Unsafe(const QString& cause);
QString Malformed();
} // namespace DecodedPixels
