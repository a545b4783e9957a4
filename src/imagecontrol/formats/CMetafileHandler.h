// Reads WMF and EMF drawings: converted to SVG once, then drawn by Qt's SVG reader at the
// size asked (ScaledSize), so a zoomed metafile stays sharp. The natural size is the one the
// header probe reports, so the listing and the image agree.
#pragma once

#include <QByteArray>
#include <QImageIOHandler>
#include <QSize>

class CMetafileHandler : public QImageIOHandler
{
  public:
    bool canRead() const override;
    bool read(QImage* image) override;
    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant& value) override;

    // "wmf" or "emf" for a device that starts like one; empty otherwise.
    static QByteArray FormatOf(QIODevice* device);

  private:
    bool Convert() const;
    mutable int m_nState = 0; // 0 not converted, 1 converted, -1 failed
    mutable QByteArray m_svg;
    mutable QSize m_size;
    QSize m_scaled;
};
