/*
 * Lays out the controls in dialog units of the current font and records each control's base
 * rectangle. On every resize it moves or stretches the controls named in kAnchors, starting from
 * those rectangles. The caller sets the public members before showing; the first show runs
 * OnInitDialog, which picks the title, icons and starting folder and fills the controls. OK reads
 * the controls back, checks them, may create the folder and asks before replacing a file, then
 * sets m_strDestPath. Closing through done, or destruction after a show, runs OnDestroy once, and
 * that stores the folder field.
 */
#include "dialogs/CDlgFileOper.h"

#include "app/SettingsTable.h"
#include "frame/CFlatButton.h"
#include "platform/FileOperations.h"
#include "platform/MessageBox.h"
#include "platform/NativeName.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>

// Each row moves a control's left, top, right and bottom edges by that share of the dialog's
// growth: the browse button slides right with the width, the two fields stretch to the right, and
// OK and Cancel follow the bottom-right corner. A dialog 60 pixels wider moves the browse button
// 60 pixels and widens the folder field by 60.
const CDlgFileOper::Anchor CDlgFileOper::kAnchors[5] = {
    {1014, 1, 0, 1, 0}, // browse button
    {1012, 0, 0, 1, 0}, // file name
    {1013, 0, 0, 1, 0}, // folder
    {1, 1, 1, 1, 1},    // OK
    {2, 1, 1, 1, 1},    // Cancel
};

namespace
{
// The dialog's own pictures where the icon theme has none: two sheets for copy, a sheet and
// an arrow for move, an open folder for browsing.
QIcon PaintedIcon(int which, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 16-unit grid scaled to the requested size; the half-unit coordinates put 1-unit
    // outlines on whole pixels at 16 pixels.
    p.scale(size / 16.0, size / 16.0);
    p.setPen(QPen(QColor(40, 60, 110), 1.0));
    // 260 gives the folder, 157 two overlapping sheets, and any other id the sheet with a green
    // arrow.
    if (which == 260)
    {
        p.setBrush(QColor(240, 200, 90));
        p.drawPolygon(QPolygonF({{1.5, 3.5}, {6.5, 3.5}, {7.5, 4.5}, {13.5, 4.5}, {13.5, 13.5}, {1.5, 13.5}}));
        p.setBrush(QColor(250, 220, 130));
        p.drawPolygon(QPolygonF({{3.5, 7.5}, {15.5, 7.5}, {13.5, 13.5}, {1.5, 13.5}}));
        return QIcon(pm);
    }
    p.setBrush(Qt::white);
    if (which == 157)
    {
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        p.drawRect(QRectF(6.5, 4.5, 8, 10));
    }
    else
    {
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        p.setPen(QPen(QColor(30, 120, 40), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7, 11), QPointF(14, 11));
        p.drawLine(QPointF(14, 11), QPointF(11, 8));
        p.drawLine(QPointF(14, 11), QPointF(11, 14));
    }
    return QIcon(pm);
}

QIcon ResourceIcon(int id)
{
    // When the theme has no icon of that name, the painted one is used instead: 16 pixels for 260,
    // the browse button's picture, and 32 for the window icons.
    const char* theme = id == 157 ? "edit-copy" : id == 156 ? "edit-cut" : "folder-open";
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(theme));
    return themed.isNull() ? PaintedIcon(id, id == 260 ? 16 : 32) : themed;
}

// Dialog units of the font: a quarter of the average character width, an eighth of its height.
QSize BaseUnits(const QFont& font)
{
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The width of 52 letters divided by 26 is the width of two average characters; adding 1 and
    // halving rounds that to one character. For example, 364 pixels gives 14, then 7.
    return QSize((width / 26 + 1) / 2, fm.height());
}
} // namespace

CDlgFileOper::CDlgFileOper(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Copy to"));
    setSizeGripEnabled(true);
    // Each control's object name is its template id as text, which Control and ApplyAnchors match
    // on.
    auto named = [](QWidget* w, int id) {
        w->setObjectName(QString::number(id));
        return w;
    };
    m_pIconMark = new QLabel(this);
    // The mark stays hidden; paintEvent draws the icon at its rectangle.
    named(m_pIconMark, 1025)->hide();
    m_pPrompt = new QLabel(this);
    named(m_pPrompt, 1024);
    auto* nameLabel = new QLabel(QStringLiteral("File name:"), this);
    m_pFileName = new QLineEdit(this);
    named(m_pFileName, 1012);
    auto* folderLabel = new QLabel(QStringLiteral("Folder:"), this);
    m_pFolder = new QLineEdit(this);
    named(m_pFolder, 1013);
    m_btnBrowse = new CFlatButton(this);
    named(m_btnBrowse, 1014);
    m_pOK = new QPushButton(QStringLiteral("OK"), this);
    named(m_pOK, 1);
    m_pOK->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    named(m_pCancel, 2);
    m_pOpenFolder = new QCheckBox(QStringLiteral("Open containing folder"), this);
    named(m_pOpenFolder, 1015);

    // The template's places in dialog units; texts that the font makes wider keep their room.
    Place(m_pPrompt, DialogUnits(45, 13, 208, 10));
    Place(nameLabel, DialogUnits(7, 31, 33, 10));
    Place(m_pFileName, DialogUnits(45, 28, 129, 14));
    Place(folderLabel, DialogUnits(7, 49, 33, 10));
    Place(m_pFolder, DialogUnits(45, 46, 193, 14));
    Place(m_btnBrowse, DialogUnits(239, 46, 18, 15));
    Place(m_pOK, DialogUnits(153, 78, 50, 14));
    Place(m_pCancel, DialogUnits(208, 78, 50, 14));
    Place(m_pOpenFolder, DialogUnits(45, 65, 89, 10));
    Place(m_pIconMark, DialogUnits(12, 7, 20, 20));
    for (QLabel* label : {nameLabel, folderLabel})
    {
        QRect r = m_baseRects.value(label);
        r.setWidth(std::max(r.width(), label->sizeHint().width()));
        Place(label, r);
    }
    QRect check = m_baseRects.value(m_pOpenFolder);
    check.setWidth(std::max(check.width(), m_pOpenFolder->sizeHint().width()));
    Place(m_pOpenFolder, check);
    // The template size is both the minimum and the starting size, and the size ApplyAnchors
    // measures growth from.
    m_baseSize = DialogUnits(0, 0, 265, 99).size();
    setMinimumSize(m_baseSize);
    resize(m_baseSize);

    // Tab order of the template.
    setTabOrder(m_pFileName, m_pFolder);
    setTabOrder(m_pFolder, m_btnBrowse);
    setTabOrder(m_btnBrowse, m_pOK);
    setTabOrder(m_pOK, m_pCancel);
    setTabOrder(m_pCancel, m_pOpenFolder);

    connect(m_btnBrowse, &QAbstractButton::clicked, this, &CDlgFileOper::OnBrowse);
    connect(m_pOK, &QPushButton::clicked, this, &CDlgFileOper::OnOK);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
}

CDlgFileOper::~CDlgFileOper()
{
    // A dialog that was shown but destroyed without done still stores its folder; m_bDestroyed
    // keeps the store to one run.
    if (m_bInitialised && !m_bDestroyed) OnDestroy();
}

QRect CDlgFileOper::DialogUnits(int x, int y, int w, int h) const
{
    const QSize base = BaseUnits(font());
    // Rounds to the nearest pixel: 45 horizontal units at a base width of 7 give (315 + 2) / 4 =
    // 79, and 13 vertical units at a height of 16 give (208 + 4) / 8 = 26.
    auto px = [](int units, int b, int d) { return (units * b + d / 2) / d; };
    return QRect(px(x, base.width(), 4), px(y, base.height(), 8), px(w, base.width(), 4), px(h, base.height(), 8));
}

void CDlgFileOper::Place(QWidget* control, const QRect& rect)
{
    // The recorded rectangle is what ApplyAnchors moves from and where paintEvent draws the icon,
    // so placing a control again replaces its base.
    m_baseRects.insert(control, rect);
    control->setGeometry(rect);
}

QWidget* CDlgFileOper::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

void CDlgFileOper::ApplyAnchors()
{
    const int dx = std::max(0, width() - m_baseSize.width());
    const int dy = std::max(0, height() - m_baseSize.height());
    for (auto it = m_baseRects.cbegin(); it != m_baseRects.cend(); ++it)
    {
        // Starting from the base rectangle rather than the current geometry keeps repeated resizes
        // from adding up. Controls without an anchor row keep their base place, and shares are
        // truncated to whole pixels.
        QRect r = it.value();
        for (const Anchor& a : kAnchors)
            if (it.key()->objectName() == QString::number(a.id))
                r = QRect(QPoint(r.left() + int(dx * a.left), r.top() + int(dy * a.top)),
                          QPoint(r.right() + int(dx * a.right), r.bottom() + int(dy * a.bottom)));
        it.key()->setGeometry(r);
    }
}

void CDlgFileOper::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    ApplyAnchors();
}

void CDlgFileOper::showEvent(QShowEvent* event)
{
    // Runs once, before the base class shows the dialog, so the members set between construction
    // and exec are what fill the controls.
    if (!m_bInitialised) OnInitDialog();
    QDialog::showEvent(event);
}

bool CDlgFileOper::OnInitDialog()
{
    m_bInitialised = true;
    setWindowTitle(m_bCopy ? QStringLiteral("Copy to...") : QStringLiteral("Move to..."));
    m_hIcon = ResourceIcon(m_bCopy ? 157 : 156);
    setWindowIcon(m_hIcon);
    m_btnBrowse->SetIcons(ResourceIcon(260), QIcon(), QSize(16, 16));
    m_btnBrowse->SetTip(QStringLiteral("Browse"), true);

    // The last folder, else the documents folder, else the listed folder, else home: never
    // a folder that is not there.
    QString folder;
    {
        CSettingsKey key;
        // A stored folder is used as read. Only when none is stored are the documents folder and
        // then the listed folder tried, each only if it is not empty and exists.
        if (key.IsOpen()) folder = key.ReadString(Settings::kCopyFolder).value_or(QString());
    }
    for (const QString& existing : {QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), m_strListedFolder})
        if (folder.isEmpty() && !existing.isEmpty() && NativeName::IsFolder(existing)) folder = existing;
    if (folder.isEmpty()) folder = QDir::homePath();
    if (!folder.isEmpty()) m_strFolder = folder;
    // The name keeps its case: on a case-sensitive file system another case is another file.
    m_strProposedName = m_strFileName;

    DoDataExchange(false);
    m_pFileName->setFocus(Qt::OtherFocusReason);
    m_pFileName->selectAll();
    return true;
}

void CDlgFileOper::DoDataExchange(bool save)
{
    if (save)
    {
        // A proposed name that is not valid text shows replacement characters; left as shown,
        // it still names the file by its own bytes.
        const QString text = m_pFileName->text();
        // Any edit to the field makes the typed text the name.
        m_strFileName = !m_strProposedName.isEmpty() && text == NativeName::Shown(m_strProposedName) ? m_strProposedName : text;
        m_strFolder = m_pFolder->text();
        m_bOpenFolder = m_pOpenFolder->isChecked();
        return;
    }
    m_pFileName->setText(NativeName::Shown(m_strFileName));
    m_pFolder->setText(m_strFolder);
    m_pOpenFolder->setChecked(m_bOpenFolder);
    m_pPrompt->setText(m_strPrompt);
}

void CDlgFileOper::OnBrowse()
{
    const QString title = QStringLiteral("Select a folder you would like to %1 the file to")
                              .arg(m_bCopy ? QStringLiteral("copy") : QStringLiteral("move"));
    // Starts at the field's current text; an empty result, as on cancel, leaves the field as it
    // was.
    const QString folder = CPrompts::GetExistingDirectory(this, title, m_pFolder->text());
    if (!folder.isEmpty()) m_pFolder->setText(folder);
}

void CDlgFileOper::OnOK()
{
    // Checks run in order: name, folder, folder existence, then replacement. Each failure returns
    // with the dialog still open.
    DoDataExchange(true);
    if (m_strFileName.isEmpty())
    {
        CPrompts::MessageBox(this, QStringLiteral("The file name cannot be empty."), MB_ICONEXCLAMATION);
        m_pFileName->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (m_strFolder.isEmpty())
    {
        CPrompts::MessageBox(this, QStringLiteral("The folder path cannot be empty."), MB_ICONEXCLAMATION);
        m_pFolder->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The folder is checked and created by its native bytes; a folder whose attributes cannot be
    // read is treated as missing.
    const QByteArray folder = NativeName::FromText(m_strFolder);
    if (!FileOps::AttributesReadable(folder))
    {
        if (CPrompts::MessageBox(this, QStringLiteral("The folder does not exists. Would you like to create it?"),
                                 MB_YESNO | MB_ICONINFORMATION) != IDYES)
            return;
        const FileOpResult made = FileOps::CreateFolder(folder);
        // Success needs both the creation's result and a folder that can now be read.
        if (!made || !FileOps::AttributesReadable(folder))
        {
            // The reason follows the message on a line of its own.
            CPrompts::MessageBox(this, QStringLiteral("Failed to create the folder '%1'").arg(m_strFolder) + u'\n' + made.message,
                                 MB_ICONHAND);
            return;
        }
    }
    const QString path = FileOps::JoinPath(m_strFolder, m_strFileName);
    // Set before the question; the path is stored and the dialog accepted only when the file is
    // absent or the user says Yes.
    m_bReplace = FileOps::Exists(NativeName::FromText(path));
    if (m_bReplace &&
        CPrompts::MessageBox(this,
                             QStringLiteral("The file '%1' has already exists. Would you like to replace the existing file?")
                                 .arg(NativeName::Shown(m_strFileName)),
                             MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return;
    m_strDestPath = path;
    accept();
}

void CDlgFileOper::done(int result)
{
    // Stores the folder on accept and on reject alike, before the base class closes the dialog.
    if (m_bInitialised && !m_bDestroyed) OnDestroy();
    QDialog::done(result);
}

void CDlgFileOper::OnDestroy()
{
    // The folder field is remembered whether the dialog was accepted or cancelled.
    m_bDestroyed = true;
    // The field is read again so the stored folder is what was shown at closing, even after
    // Cancel.
    m_strFolder = m_pFolder->text();
    CSettingsKey key;
    if (key.IsOpen()) key.WriteString(Settings::kCopyFolder, m_strFolder);
}

void CDlgFileOper::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (m_hIcon.isNull()) return;
    QPainter p(this);
    // The mark has no anchor row, so the icon stays at its template place whatever the dialog's
    // size.
    const QRect mark = m_baseRects.value(m_pIconMark);
    m_hIcon.paint(&p, QRect(mark.topLeft(), QSize(32, 32))); // drawn at its own size, as an icon is
}
