// Reads AVIF through libavif with dav1d on several threads: the images of a sequence as pages,
// irot/imir applied (the EXIF orientation only when the file has neither), 10- and 12-bit
// images as 16-bit pixels, the embedded colour profile set on the image.
#pragma once

#include "imagecontrol/formats/HeifBoxes.h"

#include <QByteArray>
#include <QImageIOHandler>

struct avifDecoder;

class CAvifHandler : public QImageIOHandler
{
  public:
    ~CAvifHandler() override;
    bool canRead() const override;
    bool read(QImage* image) override;
    int imageCount() const override;
    int currentImageNumber() const override { return m_nIndex; }
    bool jumpToImage(int imageNumber) override;
    bool jumpToNextImage() override { return jumpToImage(m_nIndex + 1); }
    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;

  private:
    bool Parse() const;
    mutable avifDecoder* m_pDecoder = nullptr;
    mutable QByteArray m_data; // the file, which the decoder reads from memory
    mutable HeifLayout m_layout;
    mutable int m_nParsed = 0; // 0 not yet, 1 parsed, -1 failed
    int m_nIndex = 0;
};
