// Embedded colour profiles: pixels in another colour space are shown in sRGB, others untouched.
#include "TestSupport.h"

#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ColourProfile.h"
#include "imagecontrol/ImageSource.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace
{
// Turns one sRGB-encoded channel in 0..1 into linear light: a straight segment up to 0.04045, the
// 2.4 power above it. For example, 200/255 = 0.784 gives about 0.578.
double ToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
// Clamps first, so matrix results outside 0..1 stay in range, then re-encodes with the sRGB curve
// and rounds to 0..255. For example, 0.578 gives 200 again.
int FromLinear(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    return int(std::lround(255.0 * (v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055)));
}

// Display P3 to sRGB with the published D65 matrix; both use the sRGB tone curve.
QRgb P3ToSrgb(QRgb p3)
{
    // The expected colour for a Display P3 source: each channel is made linear, mixed by the
    // matrix rows, and then re-encoded.
    const double r = ToLinear(qRed(p3) / 255.0), g = ToLinear(qGreen(p3) / 255.0), b = ToLinear(qBlue(p3) / 255.0);
    return qRgb(FromLinear(1.2249 * r - 0.2247 * g), FromLinear(-0.0420 * r + 1.0419 * g),
                FromLinear(-0.0197 * r - 0.0786 * g + 1.0979 * b));
}

// Encodes an image into memory in the given format. An empty array marks a failed write, which
// profileConvertedOrLeft rejects before decoding.
QByteArray Written(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A quality of -1 leaves the writer's default; the JPEG and WebP rows pass 100.
    writer.setQuality(quality);
    return writer.write(image) ? bytes : QByteArray();
}

// Bitwise CRC-32 with the reflected polynomial PNG uses, computed without a table. 0u - (crc & 1u)
// is all ones when the low bit is set and zero otherwise, so the polynomial is XORed in only then.
quint32 Crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data)
    {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG with a plain gAMA chunk placed before its first IDAT, as many tools write.
QByteArray WithGamma(QByteArray png, quint32 gamma)
{
    // A chunk is a big-endian length (4), then the type and data, then a CRC over the type and
    // data only. The gamma is stored times 100000, so 45455 means 1/2.2 and 100000 means 1.0.
    QByteArray body("gAMA");
    body.append(4, '\0');
    qToBigEndian(gamma, body.data() + 4);
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(4), chunk.data());
    chunk += body;
    chunk.append(4, '\0');
    qToBigEndian(Crc32(body), chunk.data() + chunk.size() - 4);
    // indexOf finds the IDAT type. Its length field starts 4 bytes earlier, so the new chunk goes
    // in front of the whole IDAT chunk.
    png.insert(png.indexOf("IDAT") - 4, chunk);
    return png;
}

// Compares red, green and blue within the tolerance; alpha is not looked at.
bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString Rgb(QRgb c) { return QStringLiteral("%1,%2,%3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)); }
} // namespace

class TestColour : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Every case uses this one colour, so the expected value is either the colour itself or its
    // P3-to-sRGB conversion.
    const QRgb m_colour = qRgb(200, 150, 100);

    // Builds a 48x32 image of m_colour. An invalid colour space, as the rows pass with {}, leaves
    // the image untagged.
    QImage Flat(QImage::Format format, const QColorSpace& space) const
    {
        QImage image(48, 32, format);
        image.fill(m_colour);
        if (space.isValid()) image.setColorSpace(space);
        return image;
    }
    // Writes the bytes to a file named after the case, decodes it at scale 1 through CImageSource,
    // and returns the centre pixel. On failure it returns 0, and the caller checks the error text.
    QRgb Shown(const QString& name, const QByteArray& bytes, QString* error)
    {
        const QString path = WriteFile(m_dir.path() + "/" + name, bytes);
        CImageSource source;
        if (!source.Open(path, 1, error)) return 0;
        const QImage& image = source.ImageForScale(1.0, nullptr, error);
        return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void profileConvertedOrLeft_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("converted");
        QTest::addColumn<int>("tolerance");
        const QColorSpace p3(QColorSpace::DisplayP3);
        QTest::newRow("png, Display P3") << Written(Flat(QImage::Format_RGB32, p3), "png") << true << 1;
        QTest::newRow("png 16-bit, Display P3") << Written(Flat(QImage::Format_RGBX64, p3), "png") << true << 1;
        // JPEG is lossy even at quality 100, hence a tolerance of 3 here against 1 for the
        // lossless rows.
        QTest::newRow("jpeg, Display P3") << Written(Flat(QImage::Format_RGB32, p3), "jpeg", 100) << true << 3;
        QTest::newRow("tiff, Display P3") << Written(Flat(QImage::Format_ARGB32, p3), "tiff") << true << 1;
        QTest::newRow("webp, Display P3") << Written(Flat(QImage::Format_RGB32, p3), "webp", 100) << true << 1;
        QTest::newRow("png, no profile") << Written(Flat(QImage::Format_RGB32, {}), "png") << false << 0;
        QTest::newRow("jpeg, no profile") << Written(Flat(QImage::Format_RGB32, {}), "jpeg", 100) << false << 3;
        QTest::newRow("png, sRGB profile")
            << Written(Flat(QImage::Format_RGB32, QColorSpace(QColorSpace::SRgb)), "png") << false << 0;
        // A gAMA of 1/2.2 with no other colour information is expected to be taken as the ordinary
        // curve, so the pixels stay exactly as stored.
        QTest::newRow("png, gAMA 1/2.2 only") << WithGamma(Written(Flat(QImage::Format_RGB32, {}), "png"), 45455) << false << 0;
    }
    void profileConvertedOrLeft()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, converted);
        QFETCH(int, tolerance);
        QVERIFY(!bytes.isEmpty());
        QString error;
        // The data tag names the file. A '/' in a tag, as in the gAMA row, would be read as a
        // directory, so it is replaced.
        const QRgb shown = Shown(QString::fromLatin1(QTest::currentDataTag()).replace('/', '_'), bytes, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QRgb expected = converted ? P3ToSrgb(m_colour) : m_colour;
        QVERIFY2(Near(shown, expected, tolerance), qPrintable(Rgb(shown) + " expected " + Rgb(expected)));
    }

    // A linear-light PNG (gAMA 1.0) is really another tone curve, and is converted.
    void linearGammaConverted()
    {
        QString error;
        // Gamma 1.0 means the stored values are linear light, so each shown channel is the sRGB
        // encoding of stored/255. For example, 200 becomes FromLinear(0.784), about 229.
        const QRgb shown = Shown("linear.png", WithGamma(Written(Flat(QImage::Format_RGB32, {}), "png"), 100000), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Comparing strings makes a failure show all three channels.
        QCOMPARE(Rgb(shown), Rgb(qRgb(FromLinear(200 / 255.0), FromLinear(150 / 255.0), FromLinear(100 / 255.0))));
    }

    // What the image control paints is the converted colour, at fitted and at full size.
    void controlPaintsSrgb()
    {
        // A 1600x1200 image is four times the 400x300 control, so best fit shows it reduced while
        // zoom 100 shows it at its own size.
        const QString path = WriteFile(m_dir.path() + "/p3-large.png",
                                       Written(Flat(QImage::Format_RGB32, QColorSpace(QColorSpace::DisplayP3))
                                                   .scaled(1600, 1200), "png"));
        CVevivedUdi control;
        control.resize(400, 300);
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        QVERIFY(control.LoadImage(path));
        for (const bool fitted : {true, false})
        {
            // Each pass sets the view first. Because the image is flat, its centre is the same
            // colour at either size.
            if (fitted) control.BestFit();
            else control.SetZoom(100);
            const QImage painted = control.viewport()->grab().toImage();
            const QRgb centre = painted.pixel(painted.width() / 2, painted.height() / 2);
            QVERIFY2(Near(centre, P3ToSrgb(m_colour), 1), qPrintable(Rgb(centre)));
        }
    }
};

VEV_TEST_MAIN(TestColour)
#include "tst_colour.moc"
