/*
 * A fixed-size dialog for an optional output width and height; the size fields and Constrain stay
 * disabled until the size box is checked. The first show loads m_nWidth and m_nHeight into the
 * spins and takes them as both the previous sizes and the ratio. While Constrain is checked, a
 * change to one side sets the other through ImageSizeMath::Proportional, and m_bUpdating stops
 * that set from calling back. OK checks the sizes and writes them back.
 */
#include "dialogs/CDlgImageOptions.h"

#include "dialogs/CUpDownSpin.h"
#include "dialogs/DialogUnits.h"
#include "dialogs/ImageSizeMath.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDlgImageOptions::CDlgImageOptions(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Options"));
    // Id 0 leaves the object name unset, so the labels cannot be found through Control.
    auto place = [this](QWidget* w, int x, int y, int cx, int cy, int id) {
        w->setGeometry(DialogUnitsRect(font(), x, y, cx, cy));
        if (id) w->setObjectName(QString::number(id));
    };
    m_pSpecifySize = new QCheckBox(QStringLiteral("Specify the output dimension of the image"), this);
    place(m_pSpecifySize, 7, 7, 157, 11, 1016);
    auto* widthLabel = new QLabel(QStringLiteral("Width:"), this);
    place(widthLabel, 21, 23, 26, 9, 0);
    // Edit and up-down are one control here; it spans both of them.
    m_spinWidth = new CUpDownSpin(this);
    place(m_spinWidth, 50, 21, 52, 12, 1020);
    // The edit carries its own id, so Control finds either the whole spin or its edit.
    m_spinWidth->Edit()->setObjectName(QStringLiteral("1017"));
    auto* heightLabel = new QLabel(QStringLiteral("Height:"), this);
    place(heightLabel, 21, 39, 26, 9, 0);
    m_spinHeight = new CUpDownSpin(this);
    place(m_spinHeight, 50, 37, 52, 12, 1021);
    m_spinHeight->Edit()->setObjectName(QStringLiteral("1018"));
    m_pConstrain = new QCheckBox(QStringLiteral("Constrian"), this);
    place(m_pConstrain, 50, 55, 61, 10, 1019);
    m_pOK = new QPushButton(QStringLiteral("OK"), this);
    m_pOK->setDefault(true);
    place(m_pOK, 59, 76, 50, 14, 1);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    place(m_pCancel, 114, 76, 50, 14, 2);
    for (QWidget* w : {static_cast<QWidget*>(m_pSpecifySize), static_cast<QWidget*>(widthLabel),
                       static_cast<QWidget*>(heightLabel), static_cast<QWidget*>(m_pConstrain)})
    {
        QRect r = w->geometry();
        r.setWidth(std::max(r.width(), w->sizeHint().width()));
        w->setGeometry(r);
    }
    const QSize size = DialogUnitsRect(font(), 0, 0, 171, 97).size();
    // Widened when the check box's text reaches past the template width, keeping 8 pixels to the
    // right of it.
    setFixedSize(std::max(size.width(), m_pSpecifySize->geometry().right() + 8), size.height());
    for (QWidget* w : {static_cast<QWidget*>(m_spinWidth), static_cast<QWidget*>(m_spinHeight),
                       static_cast<QWidget*>(m_pConstrain)})
        w->setEnabled(false);

    setTabOrder(m_pSpecifySize, m_spinWidth);
    setTabOrder(m_spinWidth, m_spinHeight);
    setTabOrder(m_spinHeight, m_pConstrain);
    setTabOrder(m_pConstrain, m_pOK);
    setTabOrder(m_pOK, m_pCancel);

    connect(m_pSpecifySize, &QCheckBox::clicked, this, &CDlgImageOptions::OnSpecifySize);
    connect(m_pConstrain, &QCheckBox::toggled, this, &CDlgImageOptions::OnConstrain);
    // Every change of the edits' text: typed (also one that leaves no number) or set through
    // the up-down (which does not tell its edit's signal).
    connect(m_spinWidth->Edit(), &QLineEdit::textChanged, this, &CDlgImageOptions::OnChangeWidth);
    connect(m_spinHeight->Edit(), &QLineEdit::textChanged, this, &CDlgImageOptions::OnChangeHeight);
    // With both connections, one change can call a handler twice; the second call finds the side
    // equal to its previous value and changes nothing.
    connect(m_spinWidth, &QSpinBox::textChanged, this, &CDlgImageOptions::OnChangeWidth);
    connect(m_spinHeight, &QSpinBox::textChanged, this, &CDlgImageOptions::OnChangeHeight);
    connect(m_pOK, &QPushButton::clicked, this, &CDlgImageOptions::OnOK);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* CDlgImageOptions::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

void CDlgImageOptions::showEvent(QShowEvent* event)
{
    if (!m_bInitialised) OnInitDialog();
    QDialog::showEvent(event);
}

bool CDlgImageOptions::OnInitDialog()
{
    m_bInitialised = true;
    for (CUpDownSpin* spin : {m_spinWidth, m_spinHeight})
    {
        spin->SetAccel(1000, 10);
        // Zero is in range, so an emptied field reaches OnChangeSide, which raises it to 1.
        spin->setRange(0, ImageSizeMath::kMaxSide);
    }
    m_nPrevWidth = m_nWidth;
    m_nPrevHeight = m_nHeight;
    m_nRatioWidth = m_nWidth;
    m_nRatioHeight = m_nHeight;
    // Checked, and disabled until the size box is.
    m_pConstrain->setChecked(true);
    // These calls, and the toggled signal from checking Constrain, reach the handlers before
    // m_bInitializing is cleared below, so they only fill the controls.
    m_spinHeight->SetPos(m_nHeight);
    m_spinWidth->SetPos(m_nWidth);
    m_spinHeight->Edit()->setText(QString::number(m_nHeight));
    m_spinWidth->Edit()->setText(QString::number(m_nWidth));
    m_bInitializing = false;
    return true;
}

void CDlgImageOptions::OnSpecifySize()
{
    const bool on = m_pSpecifySize->isChecked();
    m_spinWidth->setEnabled(on);
    m_spinHeight->setEnabled(on);
    m_pConstrain->setEnabled(on);
}

void CDlgImageOptions::OnConstrain()
{
    // Checked again, it keeps the proportion of the size as it stands now.
    if (m_bInitializing || !m_pConstrain->isChecked()) return;
    // The ratio changes only here and at the first show; edits scale from it, so rounding does not
    // build up over several edits.
    m_nRatioWidth = m_spinWidth->GetPos();
    m_nRatioHeight = m_spinHeight->GetPos();
}

void CDlgImageOptions::OnChangeWidth()
{
    OnChangeSide(m_spinWidth, m_spinHeight, m_nPrevWidth, m_nPrevHeight, m_nRatioWidth, m_nRatioHeight);
}

void CDlgImageOptions::OnChangeHeight()
{
    OnChangeSide(m_spinHeight, m_spinWidth, m_nPrevHeight, m_nPrevWidth, m_nRatioHeight, m_nRatioWidth);
}

void CDlgImageOptions::OnChangeSide(CUpDownSpin* edited, CUpDownSpin* other, int& previous, int& otherPrevious,
                                    int editedPair, int otherPair)
{
    if (m_bInitializing || m_bUpdating) return;
    m_bUpdating = true;
    int now = edited->GetPos();
    // For example, clearing the width field gives 0, which shows as 1 and is used as 1.
    if (now == 0)
    {
        // An empty or zero side shows 1 at once.
        edited->SetPos(1);
        now = 1;
    }
    if (m_pConstrain->isChecked() && now != previous)
    {
        const int result = ImageSizeMath::Proportional(now, editedPair, otherPair, other->GetPos());
        other->SetPos(result);
        // Kept in step because the other side's handler returns early during this set; otherwise
        // it would compare its next change with a stale value.
        otherPrevious = result;
    }
    previous = now;
    m_bUpdating = false;
}

void CDlgImageOptions::OnOK()
{
    const int w = m_spinWidth->GetPos();
    const int h = m_spinHeight->GetPos();
    // Read before the check, so it holds the box's state even when OK is refused. The sizes are
    // checked only when the box is checked, but they are stored either way.
    m_bSpecifySize = m_pSpecifySize->isChecked();
    if (m_bSpecifySize && (w <= 0 || h <= 0))
    {
        CPrompts::MessageBox(this, QStringLiteral("Invalid image height or width."), MB_ICONEXCLAMATION);
        m_spinWidth->setFocus();
        return;
    }
    m_nWidth = w;
    m_nHeight = h;
    accept();
}
