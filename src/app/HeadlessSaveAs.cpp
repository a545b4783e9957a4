/*
 * Converts one image from the command line as Save As does. The argument loop takes --size and
 * --quality with their values, counts everything else as a file name and treats everything after
 * "--" as names. Exactly two names are needed: the input is loaded into an image control and saved
 * through SaveThroughControl with the chosen size and quality. Wrong arguments give 2 with the
 * usage line; a failed load or save gives 1 after a message box with the failure text, which goes
 * to whatever prompt answerer is installed.
 */
#include "app/HeadlessSaveAs.h"

#include "imagecontrol/CVevivedUdi.h"
#include "dialogs/ImageSizeMath.h"
#include "platform/MessageBox.h"
#include "platform/NativeName.h"
#include "view/ImageSaving.h"
#include "view/SaveAsRules.h"

#include <QRegularExpression>

#include <cstdio>

namespace
{
void PrintError(const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

int Usage(const QString& why)
{
    if (!why.isEmpty()) PrintError(why);
    PrintError(QStringLiteral("usage: vevivedudi --save-as IN OUT [--size WxH] [--quality N]"));
    return 2;
}
} // namespace

int RunSaveAs(const QStringList& args)
{
    SaveChoice choice;
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i)
    {
        const QString& a = args.at(i);
        if (a == QLatin1String("--"))
        {
            files.append(args.mid(i + 1)); // names, even those that start with "-"
            break;
        }
        // "--size" given as the last argument has no value to take, so it falls through to the
        // else branch and becomes a file name.
        if (a == QLatin1String("--size") && i + 1 < args.size())
        {
            // Example: "640x480" gives w=640 and h=480; "640x" or a six-digit side fails the
            // match, leaves both at 0, and the range check refuses it.
            const auto m = QRegularExpression(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$")).match(args.at(++i));
            const int w = m.hasMatch() ? m.captured(1).toInt() : 0, h = m.hasMatch() ? m.captured(2).toInt() : 0;
            if (w < 1 || h < 1 || w > ImageSizeMath::kMaxSide || h > ImageSizeMath::kMaxSide)
                return Usage(QStringLiteral("Invalid image height or width."));
            choice.resize = true;
            choice.width = w;
            choice.height = h;
        }
        else if (a == QLatin1String("--quality") && i + 1 < args.size())
        {
            bool ok = false;
            // Example: "85" is taken; "abc" leaves ok false and "0" is out of range, and both stop
            // with exit code 2.
            choice.quality = args.at(++i).toInt(&ok);
            if (!ok || choice.quality < 1 || choice.quality > 100)
                return Usage(QStringLiteral("The JPEG quality must be a number from 1 to 100."));
        }
        else
            files.append(a);
    }
    // Example: IN OUT EXTRA has three names and returns 2 with only the usage line.
    if (files.size() != 2) return Usage(QString());
    const QString& in = files.at(0);
    choice.path = files.at(1);

    CVevivedUdi control;
    if (!control.LoadImage(in))
    {
        PrintError(QStringLiteral("The file '%1' cannot be opened: %2").arg(NativeName::Shown(in), control.LastError()));
        CPrompts::MessageBox(nullptr, QString::fromLatin1(SaveAs::kFailed), MB_ICONHAND);
        return 1;
    }
    // Checked after loading, so an input that cannot be opened reports 1 before an output name
    // without an extension could report 2.
    if (SaveAs::ExtensionOf(choice.path).isEmpty())
        return Usage(QStringLiteral("The output name '%1' has no extension.").arg(NativeName::Shown(choice.path)));
    QString reason;
    if (!SaveThroughControl(control, choice, &reason))
    {
        // The reason goes on its own line, and only when SaveThroughControl gave one.
        CPrompts::MessageBox(nullptr, QString::fromLatin1(SaveAs::kFailed) + (reason.isEmpty() ? QString() : u'\n' + reason),
                             MB_ICONHAND);
        return 1;
    }
    CPrompts::MessageBox(nullptr, QString::fromLatin1(SaveAs::kSaved), MB_ICONINFORMATION);
    return 0;
}
