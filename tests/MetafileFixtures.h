// Small WMF and EMF drawings written record by record: a white page of 200x100 units with a red
// rectangle (10,10)-(90,50), a blue line at y = 90, the green text "Hi" at (110,60) and a 4x4
// black and yellow checker bitmap stretched over (150,10)-(190,50).
#pragma once

#include <QByteArray>

QByteArray DrawingWmf();
QByteArray DrawingEmf();
// The WMF without its placeable header (no size of its own).
QByteArray DrawingBareWmf();
