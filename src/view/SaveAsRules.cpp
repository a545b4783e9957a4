/*
 * String rules for Save As: the copy's proposed name, a path's extension, and the save type that a
 * fixed table gives for that extension.
 */
#include "view/SaveAsRules.h"

#include "imagecontrol/ImageWriter.h"

namespace SaveAs
{
QString CopyName(const QString& fileName)
{
    const qsizetype dot = fileName.indexOf(u'.');
    if (dot < 0) return fileName;
    return fileName.left(dot) + QStringLiteral("_Copy") + fileName.mid(dot);
}

QString ExtensionOf(const QString& path)
{
    // With no slash, lastIndexOf gives -1, so the name starts at 0 and is the whole path.
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A trailing period, as in "a.", gives an empty extension too.
    return dot < 0 ? QString() : name.mid(dot + 1);
}

int SaveTypeFor(const QString& extension)
{
    static const struct
    {
        const char* extension;
        int type;
    } kTable[] = {
        {"bmp", SaveBmp}, {"jpg", SaveJpg}, {"jpeg", SaveJpg}, {"jpe", SaveJpg}, {"gif", SaveGif},
        {"png", SavePng}, {"tif", SaveTif}, {"tiff", SaveTif}, {"pdf", SavePdf},
    };
    for (const auto& row : kTable)
        if (extension.compare(QLatin1String(row.extension), Qt::CaseInsensitive) == 0) return row.type;
    return -1;
}
} // namespace SaveAs
