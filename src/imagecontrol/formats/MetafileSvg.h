// Windows metafiles turned into SVG drawings, so they are drawn at the size shown like any
// SVG: WMF through libwmf's SVG layer, EMF (and its EMF+ records) through libemf2svg. Only
// files whose records our container walk has checked reach these libraries.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

namespace MetafileSvg
{
// Empty with the reason in *error when the library is missing or the file cannot be drawn.
QByteArray FromWmf(const QByteArray& wmf, QString* error);
QByteArray FromEmf(const QByteArray& emf, QString* error);
} // namespace MetafileSvg
