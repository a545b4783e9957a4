/*
 * Builds the JPEG quality dialog with every control at a fixed place, and keeps a slider and a
 * number spin in step. Typing or spinning moves the slider at once, while the slider hands its
 * value to the spin only when the left mouse button is released on it, which the event filter
 * catches. The first show loads the starting quality (80, or the stored default) and ticks the box
 * when a default is stored. OK reads the spin, clamps it to 1 to 100 and, when "Set as default" is
 * checked, stores it before accepting.
 */
#include "dialogs/CDlgJpegOptions.h"

#include "app/SettingsTable.h"
#include "dialogs/CUpDownSpin.h"
#include "dialogs/DialogUnits.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

CDlgJpegOptions::CDlgJpegOptions(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("JPEG Options"));
    // Places a widget by dialog units of the dialog's font; a nonzero id becomes the widget's
    // object name so Control can find it by number, and 0 leaves the widget unnamed.
    auto place = [this](QWidget* w, int x, int y, int cx, int cy, int id) {
        w->setGeometry(DialogUnitsRect(font(), x, y, cx, cy));
        if (id) w->setObjectName(QString::number(id));
    };
    auto* group = new QGroupBox(QStringLiteral("Image quality"), this);
    place(group, 7, 3, 173, 51, 0);
    m_sliderQuality = new QSlider(Qt::Horizontal, this);
    m_sliderQuality->setTickPosition(QSlider::TicksAbove);
    place(m_sliderQuality, 9, 16, 169, 19, 1006);
    auto* least = new QLabel(QStringLiteral("Best compression"), this);
    place(least, 14, 37, 61, 11, 0);
    m_spinQuality = new CUpDownSpin(this);
    place(m_spinQuality, 79, 35, 43, 12, 1008);
    // The spin's inner edit gets its own number, so Control(1007) reaches the edit while
    // Control(1008) reaches the spin around it.
    m_spinQuality->Edit()->setObjectName(QStringLiteral("1007"));
    auto* best = new QLabel(QStringLiteral("Best quality"), this);
    best->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(best, 130, 37, 44, 11, 0);
    m_pSetDefault = new QCheckBox(QStringLiteral("Set as default"), this);
    place(m_pSetDefault, 7, 57, 61, 9, 1009);
    m_pOK = new QPushButton(QStringLiteral("OK"), this);
    m_pOK->setDefault(true);
    place(m_pOK, 75, 72, 50, 14, 1);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    place(m_pCancel, 130, 72, 50, 14, 2);
    // The two labels and the check box grow to their text's natural width when the font needs more
    // room than the template gives; "Best quality" is then moved back so its right edge stays at
    // that of its template box (x 130, width 44), keeping it right-aligned.
    for (QWidget* w : {static_cast<QWidget*>(least), static_cast<QWidget*>(best), static_cast<QWidget*>(m_pSetDefault)})
    {
        QRect r = w->geometry();
        r.setWidth(std::max(r.width(), w->sizeHint().width()));
        if (w == best) r.moveRight(DialogUnitsRect(font(), 130, 0, 44, 0).right());
        w->setGeometry(r);
    }
    setFixedSize(DialogUnitsRect(font(), 0, 0, 187, 92).size());

    setTabOrder(m_sliderQuality, m_spinQuality);
    setTabOrder(m_spinQuality, m_pSetDefault);
    setTabOrder(m_pSetDefault, m_pOK);
    setTabOrder(m_pOK, m_pCancel);

    // Lets eventFilter see the slider's mouse releases before the slider handles them.
    m_sliderQuality->installEventFilter(this);
    // The edit changes by typing, and by the spin (which does not tell its edit's signal).
    connect(m_spinQuality->Edit(), &QLineEdit::textChanged, this, &CDlgJpegOptions::OnChangeEditQuality);
    connect(m_spinQuality, &QSpinBox::textChanged, this, &CDlgJpegOptions::OnChangeEditQuality);
    connect(m_pOK, &QPushButton::clicked, this, &CDlgJpegOptions::OnOK);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* CDlgJpegOptions::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

void CDlgJpegOptions::showEvent(QShowEvent* event)
{
    // Runs only on the first show, so later shows keep whatever the controls hold.
    if (!m_bInitialised) OnInitDialog();
    QDialog::showEvent(event);
}

bool CDlgJpegOptions::OnInitDialog()
{
    m_bInitialised = true;
    m_spinQuality->setRange(1, 100);
    m_spinQuality->SetAccel(1000, 1); // holding an arrow never speeds up
    m_spinQuality->SetPos(80);
    m_sliderQuality->setRange(0, 100);
    m_sliderQuality->setTickInterval(10);
    m_sliderQuality->setPageStep(10);
    m_sliderQuality->setValue(80);
    // Both controls already hold 80; a stored value replaces only the spin's and ticks the box,
    // and the slider catches up through the spin's text signal.
    CSettingsKey key;
    if (auto stored = key.ReadDWORD(Settings::kJpegQuality))
    {
        m_spinQuality->SetPos(Settings::JpegQualityOf(*stored));
        m_bSetDefault = true;
    }
    m_pSetDefault->setChecked(m_bSetDefault);
    m_sliderQuality->setFocus();
    return true;
}

// Runs on every text change from either signal, so typing 45 moves the slider to 4 and then to 45
// as each digit arrives.
void CDlgJpegOptions::OnChangeEditQuality()
{
    // The edit's number, 0 when it holds none.
    m_sliderQuality->setValue(m_spinQuality->GetPos());
}

void CDlgJpegOptions::OnReleasedCaptureSlider()
{
    m_spinQuality->SetPos(m_sliderQuality->value());
    OnChangeEditQuality(); // the edit is rewritten even when the position stays
}

bool CDlgJpegOptions::eventFilter(QObject* watched, QEvent* event)
{
    // Only a released mouse button carries the slider's position over; keys move the slider alone.
    if (watched == m_sliderQuality && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        OnReleasedCaptureSlider();
    // The event is always passed on, so the slider still handles the release itself.
    return QDialog::eventFilter(watched, event);
}

void CDlgJpegOptions::OnOK()
{
    m_bSetDefault = m_pSetDefault->isChecked();
    // A number outside 1 to 100 cannot be typed; an empty edit gives the last valid position.
    const int typed = m_spinQuality->GetPos();
    m_nQuality = std::clamp(typed > 0 ? typed : m_spinQuality->value(), 1, 100);
    // Only a checked box writes the setting; an unchecked box leaves an earlier stored default in
    // place.
    if (m_bSetDefault)
    {
        CSettingsKey key;
        key.WriteDWORD(Settings::kJpegQuality, DWORD(m_nQuality));
    }
    accept();
}
