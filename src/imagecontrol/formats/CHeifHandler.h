// Reads HEIC, HEIF and AVIF through libheif: the top-level images as pages, irot/imir applied
// by the library (the EXIF orientation only when the file has neither), 10- and 12-bit images
// as 16-bit pixels, the embedded colour profile set on the image.
#pragma once

#include <QImageIOHandler>

#include <memory>
#include <vector>

struct heif_context;

class CHeifHandler : public QImageIOHandler
{
  public:
    CHeifHandler();
    ~CHeifHandler() override;
    // libheif set up once (it loads its plugins).
    static void InitLibrary();

    bool canRead() const override;
    bool read(QImage* image) override;
    int imageCount() const override;
    int currentImageNumber() const override;
    bool jumpToImage(int imageNumber) override;
    bool jumpToNextImage() override;
    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;

    // A HEIF or AVIF file type at the device's position (peeked, not read).
    static bool CanRead(QIODevice* device);

  private:
    bool Parse() const;
    int ExifOrientation() const;

    struct Context;
    mutable std::unique_ptr<Context> m_pContext;
    mutable int m_nParsed = 0; // 0 not yet, 1 parsed, -1 failed
    int m_nIndex = 0;
};
