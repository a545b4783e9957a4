// The size an SVG drawing declares on its root element (width and height, else its viewBox),
// read from the start of the file without drawing it.
#pragma once

#include "imagecontrol/ContainerWalk.h"

#include <QSize>
#include <QString>

// True when the first bytes look like an SVG document (XML text with an svg root).
bool IsSvgSignature(const uint8_t* head, int64_t size);
// Empty on success with *size set (rounded up, at least 1x1); else the reason for the user.
QString ReadSvgSize(ContainerWalk::CWindowReader& r, QSize* size);
