/*
 * Builds a fixed About box with the icon on the left, three text lines in the middle and OK on the
 * right, all top-aligned; OK accepts and closes it.
 */
#include "dialogs/CAboutDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About VevivedUdi"));
    auto* icon = new QLabel(this);
    // Falls back to the style's desktop icon when the application has no window icon; either one
    // is drawn at 32 by 32.
    icon->setPixmap(QApplication::windowIcon().isNull()
                        ? style()->standardIcon(QStyle::SP_DesktopIcon).pixmap(32, 32)
                        : QApplication::windowIcon().pixmap(32, 32));
    auto* version = new QLabel(QStringLiteral("VevivedUdi v1.0 for Linux"), this);
    auto* notice = new QLabel(QStringLiteral("Copyright \u00A9 2026 Quorvant. An image browser and viewer."), this);
    auto* link = new QLabel(QStringLiteral("<a href=\"https://quorvant.example/vevivedudi\">quorvant.example/vevivedudi</a>"), this);
    // Numeric object names let code find the link and the button with findChild.
    link->setObjectName(QStringLiteral("1023"));
    // Clicking the link opens it in the desktop's handler, not through a signal to this dialog.
    link->setOpenExternalLinks(true);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(version);
    text->addWidget(notice);
    text->addWidget(link);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    // Stretch 1 gives all extra width to the text column.
    top->addLayout(text, 1);
    top->addWidget(ok, 0, Qt::AlignTop);
    setLayout(top);
}
