/*
 * Shows one tip at a time from a fixed list. The first tip is picked by the day of the year, so it
 * changes from day to day, and each click on Next Tip steps to the following tip, wrapping round
 * after the last.
 */
#include "dialogs/CTipOfTheDayDlg.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const QStringList& CTipOfTheDayDlg::Tips()
{
    // Built once, on first use, and shared by every dialog.
    static const QStringList tips = {
        QStringLiteral("Double-click an image in the file list to see it large; double-click the image to go back to the list."),
        QStringLiteral("Page Down and Page Up step to the next and previous image of the folder, in the order of their types."),
        QStringLiteral("Press = or + on the keypad to zoom in and - to zoom out; Ctrl+B fits a large image into the window."),
        QStringLiteral("Click a column heading of the file list to sort by it; click it again to reverse the order."),
        QStringLiteral("Rows of the file list are coloured by format: JPEG, PNG, GIF, TIFF, BMP and icons each have their own colour."),
        QStringLiteral("Tools > Options sets how new images are shown: actual size, best fit or fit to window."),
        QStringLiteral("Drop image files on the window to open them."),
    };
    return tips;
}

CTipOfTheDayDlg::CTipOfTheDayDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tip of the Day"));
    auto* title = new QLabel(QStringLiteral("<b>Did you know...</b>"), this);
    m_pText = new QLabel(this);
    m_pText->setWordWrap(true);
    m_pText->setMinimumSize(320, 80);
    auto* next = new QPushButton(QStringLiteral("&Next Tip"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setDefault(true);
    connect(next, &QPushButton::clicked, this, &CTipOfTheDayDlg::OnNextTip);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(next);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_pText, 1);
    layout->addLayout(buttons);
    // With 7 tips, day 45 of the year gives 45 % 7 = 3, the fourth tip.
    m_nTip = int(QDate::currentDate().dayOfYear() % Tips().size());
    m_pText->setText(Tips().at(m_nTip));
}

void CTipOfTheDayDlg::OnNextTip()
{
    // After the last tip (index 6 of 7) the modulo wraps back to 0.
    m_nTip = (m_nTip + 1) % Tips().size();
    m_pText->setText(Tips().at(m_nTip));
}
