// Reads camera raw files through LibRaw. Asked for a scaled size, it gives the embedded
// preview when that is at least as large, else the sensor data decoded at half size when
// that suffices (either may be larger than asked); without one it decodes at full size.
// Turned upright as the camera recorded.
#pragma once

#include "imagecontrol/formats/RawFile.h"

#include <QImageIOHandler>
#include <QSize>

class CRawHandler : public QImageIOHandler
{
  public:
    bool canRead() const override;
    bool read(QImage* image) override;
    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant& value) override;

  private:
    bool ReadHeader() const;
    mutable RawHeader m_header;
    mutable int m_nHeader = 0; // 0 not read, 1 read, -1 failed
    QSize m_scaled;
};
