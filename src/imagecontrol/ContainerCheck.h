// Walks the container of an image file before any decoder sees it: every declared length,
// offset and count must fit in the file, and what a decoder would allocate for it must stay
// within the pixel and memory limits. Seeks and small reads only; no pixel is decoded.
#pragma once

#include "imagecontrol/HeaderProbe.h"

#include <QByteArray>
#include <QSize>
#include <QString>

struct ContainerCheck
{
    bool ok = false;
    QByteArray format; // the Qt reader that decodes this container ("png", "jpeg", ...)
    QString reason;    // why the file was refused, for the user
    int frames = 0;    // pages or frames the container holds; 0 where it does not tell
    QSize canvas;      // size of one page or frame as declared (stored orientation); may be invalid
};

// `suffix` is the file's extension in lower case; it only names the reader for the few
// formats that have no signature of their own (TGA, WBMP).
ContainerCheck CheckImageContainer(const CByteSource& source, const QByteArray& suffix = QByteArray());
