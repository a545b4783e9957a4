// Reads JPEG XL through libjxl on several threads: the first frame, turned upright by the
// decoder, 16 bits a channel for deep images, the file's colour profile set on the image.
#pragma once

#include "imagecontrol/formats/JxlInfo.h"

#include <QImageIOHandler>

class CJxlHandler : public QImageIOHandler
{
  public:
    bool canRead() const override;
    bool read(QImage* image) override;
    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;

    static bool CanRead(QIODevice* device);

  private:
    bool ReadHeader() const;
    mutable JxlHeader m_header;
    mutable int m_nHeader = 0; // 0 not read, 1 read, -1 failed
};
