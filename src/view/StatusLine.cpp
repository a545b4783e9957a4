/*
 * Builds the status-line texts from QString::arg patterns; the longer ones turn every number into
 * text first and fill all the markers in one multi-argument arg call.
 */
#include "view/StatusLine.h"

namespace StatusLine
{
QString PageText(int page, int pageCount)
{
    // With one page or fewer the text is empty, and Prefix then reads "3/10 | name ...".
    return pageCount > 1 ? QStringLiteral("| Page %1/%2 ").arg(page).arg(pageCount) : QString();
}

QString Prefix(int position1, int count, const QString& pageText, const QString& name, const QString& sizeText,
               int width, int height, int bitsPerPixel)
{
    // One substitution pass: a name holding "%6" must stay as it is.
    return QStringLiteral("%1/%2 %3| %4 | %5 | %6x%7x%8b |")
        .arg(QString::number(position1), QString::number(count), pageText, name, sizeText, QString::number(width),
             QString::number(height), QString::number(bitsPerPixel));
}

QString ZoomAfterLoad(int zoom) { return QStringLiteral("%1%").arg(zoom); }

QString ZoomAfterCommand(int zoom, int width, int height)
{
    // The size is scaled in 64 bits and the fraction is dropped: 800x600 at 150 gives "150%
    // (1200x900)".
    if (zoom == 100) return ZoomAfterLoad(zoom);
    return QStringLiteral("%1% (%2x%3)")
        .arg(QString::number(zoom), QString::number(qint64(width) * zoom / 100),
             QString::number(qint64(height) * zoom / 100));
}

QString NotRecognised(int position1, int count, const QString& path, const QString& sizeText)
{
    // Laid out like Prefix, without page text or dimensions, with the given path where the name
    // would be.
    return QStringLiteral("%1/%2 | %3 | %4 | %5 |")
        .arg(QString::number(position1), QString::number(count), path, sizeText,
             QStringLiteral("Unable to recognize the image file header"));
}
} // namespace StatusLine
