/*
 * Builds the Options dialog from a radio group for the view mode and check boxes for the other
 * choices, and moves values between the controls and the public fields through UpdateData. The
 * first show fills the fields from the stored settings, lets the window's current on-top,
 * one-window and trash state override them, and then shows them. Any click on an option marks the
 * dialog as changed and enables "Set as default", which writes the shown values to the settings.
 * OK copies the controls into the fields and accepts only when something was clicked; otherwise it
 * rejects.
 */
#include "dialogs/CDlgOptions.h"

#include "app/SettingsTable.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CDlgOptions::CDlgOptions(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Options"));
    auto* viewBox = new QGroupBox(QStringLiteral("View image in"), this);
    // Button ids 0, 1 and 2 follow the order of the modes, so checkedId and m_nViewMode use the
    // same numbers; the object names 1010 to 1012 serve Control.
    m_pViewGroup = new QButtonGroup(this);
    auto* viewLayout = new QVBoxLayout(viewBox);
    const char* modes[] = {"Actual Size", "Best Fit", "Fit To Window"};
    for (int i = 0; i < 3; ++i)
    {
        auto* radio = new QRadioButton(QString::fromLatin1(modes[i]), viewBox);
        radio->setObjectName(QString::number(1010 + i));
        m_pViewGroup->addButton(radio, i);
        viewLayout->addWidget(radio);
    }
    auto* modeBox = new QGroupBox(QStringLiteral("View mode"), this);
    auto* modeLayout = new QVBoxLayout(modeBox);
    m_pFullScreen = new QCheckBox(QStringLiteral("Full-screen"), modeBox);
    m_pFullScreen->setObjectName(QStringLiteral("1016"));
    m_pHideMouse = new QCheckBox(QStringLiteral("Hide mouse cursor in full-screen"), modeBox);
    m_pHideMouse->setObjectName(QStringLiteral("1018"));
    m_pOnTop = new QCheckBox(QStringLiteral("Always on top"), modeBox);
    m_pOnTop->setObjectName(QStringLiteral("1017"));
    modeLayout->addWidget(m_pFullScreen);
    modeLayout->addWidget(m_pHideMouse);
    modeLayout->addWidget(m_pOnTop);
    m_pShowFullPath = new QCheckBox(QStringLiteral("Show full image file path"), this);
    m_pShowFullPath->setObjectName(QStringLiteral("1019"));
    m_pOneWindow = new QCheckBox(QStringLiteral("Use one window"), this);
    // Control looks widgets up by number, so it cannot find this box or the trash box by their
    // word names; OneWindowBox returns this one.
    m_pOneWindow->setObjectName(QStringLiteral("OneWindow"));
    m_pOneWindow->setToolTip(QStringLiteral("Open files started from the file manager in the running window"));
    m_pTrash = new QCheckBox(QStringLiteral("Move deleted images to the trash"), this);
    m_pTrash->setObjectName(QStringLiteral("DeleteToTrash"));
    m_pTrash->setToolTip(QStringLiteral("Delete moves the image to the trash, and Undo Delete brings it back"));

    m_pOK = new QPushButton(QStringLiteral("OK"), this);
    m_pOK->setObjectName(QStringLiteral("1"));
    m_pOK->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    m_pSetDefault = new QPushButton(QStringLiteral("Set as default"), this);
    m_pSetDefault->setObjectName(QStringLiteral("3"));
    // Stays disabled until an option is clicked, and again after each save.
    m_pSetDefault->setEnabled(false);

    auto* groups = new QHBoxLayout;
    // Stretch factors 83 and 124 share the row's width between the two group boxes in that
    // proportion.
    groups->addWidget(viewBox, 83);
    groups->addWidget(modeBox, 124);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pSetDefault);
    buttons->addStretch();
    buttons->addWidget(m_pOK);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(m_pShowFullPath);
    layout->addWidget(m_pOneWindow);
    layout->addWidget(m_pTrash);
    layout->addLayout(buttons);

    // Tab order as in the template: OK, Cancel, the radios, the check boxes, Set as default.
    setTabOrder(m_pOK, cancel);
    setTabOrder(cancel, m_pViewGroup->button(0));
    setTabOrder(m_pViewGroup->button(0), m_pFullScreen);
    setTabOrder(m_pFullScreen, m_pOnTop);
    setTabOrder(m_pOnTop, m_pHideMouse);
    setTabOrder(m_pHideMouse, m_pShowFullPath);
    setTabOrder(m_pShowFullPath, m_pOneWindow);
    setTabOrder(m_pOneWindow, m_pTrash);
    setTabOrder(m_pTrash, m_pSetDefault);

    connect(m_pSetDefault, &QPushButton::clicked, this, &CDlgOptions::OnSetAsDefault);
    connect(m_pOK, &QPushButton::clicked, this, &CDlgOptions::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected to clicked rather than toggled, so only the user's clicks mark a change, while
    // UpdateData's own setChecked calls do not.
    for (QAbstractButton* b : m_pViewGroup->buttons())
        connect(b, &QAbstractButton::clicked, this, &CDlgOptions::OnOptionClicked);
    for (QCheckBox* c : {m_pFullScreen, m_pOnTop, m_pHideMouse, m_pShowFullPath, m_pOneWindow, m_pTrash})
        connect(c, &QAbstractButton::clicked, this, &CDlgOptions::OnOptionClicked);
}

QAbstractButton* CDlgOptions::Control(int id) const
{
    return findChild<QAbstractButton*>(QString::number(id));
}

void CDlgOptions::showEvent(QShowEvent* event)
{
    if (!m_bInitialised) OnInitDialog();
    QDialog::showEvent(event);
}

bool CDlgOptions::OnInitDialog()
{
    m_bInitialised = true;
    // Starts at 0 (Actual Size), so a missing stored value selects the first radio; the other
    // fields keep whatever the caller or their initialisers set.
    m_nViewMode = 0;
    CSettingsKey key;
    // With no settings key open, nothing stored is read and the fields keep their values.
    if (key.IsOpen())
    {
        if (auto v = key.ReadDWORD(Settings::kViewMode)) m_nViewMode = int(*v);
        if (auto v = key.ReadDWORD(Settings::kFullScreen)) m_bFullScreen = Settings::Flag(*v);
        if (auto v = key.ReadDWORD(Settings::kHideMouse)) m_bHideMouse = Settings::Flag(*v);
        if (auto v = key.ReadDWORD(Settings::kOnTop)) m_bOnTop = Settings::Flag(*v);
        if (auto v = key.ReadDWORD(Settings::kShowFullPath)) m_bShowFullPath = Settings::Flag(*v);
        if (auto v = key.ReadDWORD(Settings::kOneWindow)) m_bOneWindow = Settings::Flag(*v);
        if (auto v = key.ReadDWORD(Settings::kDeleteToTrash)) m_bTrash = Settings::Flag(*v);
    }
    // The window's own state wins over the stored one: an on-top window always shows the box
    // checked, and a current value of 0 or 1 replaces the stored one-window or trash flag, while
    // -1 leaves it.
    if (m_bCurrentlyOnTop) m_bOnTop = true;
    if (m_nCurrentOneWindow >= 0) m_bOneWindow = m_nCurrentOneWindow != 0;
    if (m_nCurrentTrash >= 0) m_bTrash = m_nCurrentTrash != 0;
    UpdateData(false);
    return true;
}

void CDlgOptions::UpdateData(bool save)
{
    if (save)
    {
        m_nViewMode = m_pViewGroup->checkedId(); // -1 with no button selected
        m_bFullScreen = m_pFullScreen->isChecked();
        m_bOnTop = m_pOnTop->isChecked();
        m_bHideMouse = m_pHideMouse->isChecked();
        m_bShowFullPath = m_pShowFullPath->isChecked();
        m_bOneWindow = m_pOneWindow->isChecked();
        m_bTrash = m_pTrash->isChecked();
        return;
    }
    // Exclusivity is turned off so every radio can be unchecked; an exclusive group refuses to
    // uncheck its checked button, so a mode outside 0 to 2, such as -1, could otherwise leave an
    // earlier radio checked.
    m_pViewGroup->setExclusive(false);
    for (QAbstractButton* b : m_pViewGroup->buttons()) b->setChecked(m_pViewGroup->id(b) == m_nViewMode);
    m_pViewGroup->setExclusive(true);
    m_pFullScreen->setChecked(m_bFullScreen);
    m_pOnTop->setChecked(m_bOnTop);
    m_pHideMouse->setChecked(m_bHideMouse);
    m_pShowFullPath->setChecked(m_bShowFullPath);
    m_pOneWindow->setChecked(m_bOneWindow);
    m_pTrash->setChecked(m_bTrash);
}

void CDlgOptions::OnOptionClicked()
{
    // Any click counts as a change, even one that puts a box back to how it started.
    m_pSetDefault->setEnabled(true);
    m_bChanged = true;
}

void CDlgOptions::OnSetAsDefault()
{
    // Reads the controls first, so the saved values are the ones shown, not the ones loaded at
    // start.
    UpdateData(true);
    CSettingsKey key;
    if (key.IsOpen())
    {
        key.WriteDWORD(Settings::kViewMode, DWORD(m_nViewMode));
        key.WriteDWORD(Settings::kFullScreen, m_bFullScreen ? 1 : 0);
        key.WriteDWORD(Settings::kHideMouse, m_bHideMouse ? 1 : 0);
        key.WriteDWORD(Settings::kOnTop, m_bOnTop ? 1 : 0);
        key.WriteDWORD(Settings::kShowFullPath, m_bShowFullPath ? 1 : 0);
        key.WriteDWORD(Settings::kOneWindow, m_bOneWindow ? 1 : 0);
        key.WriteDWORD(Settings::kDeleteToTrash, m_bTrash ? 1 : 0);
    }
    // Disabled again until the next click, since the stored values now match the shown ones.
    m_pSetDefault->setEnabled(false);
}

void CDlgOptions::OnOK()
{
    // The fields are filled before either outcome, so the caller sees the shown values whether the
    // dialog accepts or rejects.
    UpdateData(true);
    if (m_bChanged) accept();
    else reject(); // nothing was touched: the caller applies nothing
}
