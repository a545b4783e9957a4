/*
 * Replaces the toolbar's horizontal and vertical extension-arrow icons with icons that
 * PngIcon::Make builds from Qt's common-style PNG resources; every other icon comes from the
 * wrapped style.
 */
#include "app/CAppStyle.h"

#include "platform/PngIcon.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>
#include <QStyleOption>

// QProxyStyle takes ownership of the style it is given; this style is created by the current
// style's name.
CAppStyle::CAppStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

QIcon CAppStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    if (standardIcon == SP_ToolBarHorizontalExtensionButton || standardIcon == SP_ToolBarVerticalExtensionButton)
    {
        // The direction comes from the option, then the widget, then the application.
        const Qt::LayoutDirection direction = option ? option->direction : widget ? widget->layoutDirection() : QGuiApplication::layoutDirection();
        const bool horizontal = standardIcon == SP_ToolBarHorizontalExtensionButton;
        const QString name = horizontal ? (direction == Qt::RightToLeft ? QStringLiteral("toolbar-ext-h-rtl-%1.png") : QStringLiteral("toolbar-ext-h-%1.png"))
                                        : QStringLiteral("toolbar-ext-v-%1.png");
        static constexpr int kHorizontalSides[] = {8, 16, 32};
        static constexpr int kVerticalSides[] = {5, 10, 20};
        QStringList files;
        // A name like "toolbar-ext-h-16.png" is tried for each size in the list.
        for (int side : horizontal ? kHorizontalSides : kVerticalSides)
        {
            const QString file = QStringLiteral(":/qt-project.org/styles/commonstyle/images/") + name.arg(side);
            if (QFile::exists(file)) files << file;
        }
        // If none of the files exists, the base style's icon is used.
        if (!files.isEmpty()) return PngIcon::Make(files);
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
