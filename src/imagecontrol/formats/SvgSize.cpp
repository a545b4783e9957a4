/*
 * Decides whether a file's first bytes look like SVG text, and reads the pixel size its root svg
 * element declares without drawing it. ReadSvgSize parses at most the first 64 KiB as XML and
 * requires the first element to be svg. Length turns each width or height into pixels, and the
 * viewBox fills in a side that is missing or relative.
 */
#include "imagecontrol/formats/SvgSize.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>

namespace
{
// A root element that starts beyond this leaves the XML cut short, and the read then reports the
// file as damaged.
constexpr int64_t kHeadBytes = 64 * 1024; // the root element starts within this

// A length in user units (pixels); -1 for a percentage or nonsense.
double Length(QStringView text)
{
    QString t = text.trimmed().toString();
    double unit = 1;
    // Factors at 90 pixels to the inch: 1pt = 90/72 = 1.25, 1pc = 12pt = 15, 1mm = 90/25.4. Every
    // suffix is two letters, which the chop below relies on.
    static const struct
    {
        const char* suffix;
        double pixels;
    } units[] = {{"px", 1}, {"pt", 1.25}, {"pc", 15}, {"mm", 3.543307}, {"cm", 35.43307}, {"in", 90}};
    if (t.endsWith(u'%')) return -1;
    for (const auto& u : units)
        if (t.endsWith(QLatin1String(u.suffix)))
        {
            unit = u.pixels;
            t.chop(2);
            break;
        }
    bool ok = false;
    const double v = t.toDouble(&ok);
    // For example "10mm" gives 10 × 3.543307 ≈ 35.4, while "0", "-5", "auto" and "inf" all give
    // -1.
    return ok && std::isfinite(v) && v > 0 ? v * unit : -1;
}
} // namespace

bool IsSvgSignature(const uint8_t* head, int64_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(head), int(std::min<int64_t>(size, 4096)));
    // Skips a UTF-8 byte order mark and leading whitespace. Only the first 4096 bytes are
    // examined, so an svg tag later than that fails the contains test.
    int i = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    if (text.mid(i, 4) == "<svg") return true;
    return (text.mid(i, 5) == "<?xml" || text.mid(i, 4) == "<!--" || text.mid(i, 9) == "<!DOCTYPE") && text.contains("<svg");
}

QString ReadSvgSize(ContainerWalk::CWindowReader& r, QSize* size)
{
    QByteArray head(int(std::min<int64_t>(r.Size(), kHeadBytes)), Qt::Uninitialized);
    if (!r.Read(0, head.data(), head.size())) return QStringLiteral("The SVG file cannot be read.");
    QXmlStreamReader xml(head);
    while (!xml.atEnd())
    {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // Any other first element means there is no svg root here, so the loop stops and the
        // damaged message is returned.
        if (xml.name() != QLatin1String("svg")) break;
        const QXmlStreamAttributes a = xml.attributes();
        double w = Length(a.value(QLatin1String("width"))), h = Length(a.value(QLatin1String("height")));
        static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
        const QList<QStringView> box = a.value(QLatin1String("viewBox")).split(separators, Qt::SkipEmptyParts);
        double bw = -1, bh = -1;
        // With width="200", no height and viewBox "0 0 400 300", the height becomes 200 × 300 /
        // 400 = 150.
        if (box.size() == 4)
        {
            bw = box[2].toDouble();
            bh = box[3].toDouble();
        }
        // A missing or relative width or height takes the viewBox's, keeping its proportion.
        if (w <= 0 && h <= 0) w = bw, h = bh;
        else if (w <= 0) w = bw > 0 && bh > 0 ? h * bw / bh : -1;
        else if (h <= 0) h = bw > 0 && bh > 0 ? w * bh / bw : -1;
        // Both still unknown, as with width="50%" and no viewBox, gives 100 by 100.
        if (!(w > 0 && h > 0)) w = h = 100; // drawn at a default size
        // Checked before the int conversion, which could not hold a larger value; fractions round
        // up, so 10.2 gives 11.
        if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return QStringLiteral("The image is too large.");
        *size = QSize(std::max(1, int(std::ceil(w))), std::max(1, int(std::ceil(h))));
        return QString();
    }
    return QStringLiteral("The SVG file is damaged: it has no svg element at its start.");
}
