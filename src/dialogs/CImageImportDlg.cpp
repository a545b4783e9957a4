/*
 * Extends Qt's non-native save dialog with an Options button and a JPEG-only Image Quality button,
 * in a row placed below its own controls. The type list comes from kFilter. Each change of type
 * runs OnTypeChange, which shows or hides the quality button and sets the default suffix to that
 * type's extension. The two buttons open the size and quality dialogs and copy their results into
 * public fields. accept checks that the folder exists and, when asked to, confirms replacing a
 * file before closing.
 */
#include "dialogs/CImageImportDlg.h"

#include "dialogs/CDlgImageOptions.h"
#include "dialogs/CDlgJpegOptions.h"
#include "dialogs/DialogUnits.h"
#include "platform/MessageBox.h"
#include "view/SaveAsRules.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

namespace
{
// "Label|pattern|...||" to the file dialog's name filters, keeping the labels.
QStringList NameFilters(const QString& filter)
{
    // Labels sit at even indices and patterns at odd ones, and the trailing "||" gives empty parts
    // that the empty test drops; "A|*.a||" splits to A, *.a, "", "" and keeps only A.
    QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        if (!parts.at(i).isEmpty()) filters.append(parts.at(i));
    return filters;
}

// The extension of a type's label, "bmp" for "BMP (*.bmp)".
QString ExtensionOfFilter(const QString& label)
{
    // For "JPG (*.jpg)" the text after "*." is "jpg)", which is cut at ')' and then at a space to
    // give "jpg"; a label with no "*." gives an empty string.
    const qsizetype dot = label.lastIndexOf(QStringLiteral("*."));
    return dot < 0 ? QString() : label.mid(dot + 2).section(u')', 0, 0).section(u' ', 0, 0);
}
} // namespace

// OFN_PATHMUSTEXIST is always added to the caller's flags, so accept always checks the folder.
CImageImportDlg::CImageImportDlg(const QString& defaultExtension, const QString& fileName, unsigned flags, QWidget* parent)
    : QFileDialog(parent), m_nFlags(flags | OFN_PATHMUSTEXIST)
{
    setOption(QFileDialog::DontUseNativeDialog); // our buttons live inside it
    setOption(QFileDialog::DontConfirmOverwrite); // asked through the program's own prompt
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilters(NameFilters(QLatin1String(kFilter)));
    // A default extension such as "*.png" loses its "*." to become the suffix "png".
    setDefaultSuffix(QString(defaultExtension).remove(QStringLiteral("*.")));
    if (!fileName.isEmpty()) selectFile(fileName);

    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("129"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_pOptions = new QPushButton(QStringLiteral("Options"), row);
    m_pOptions->setObjectName(QStringLiteral("1005"));
    m_pQuality = new QPushButton(QStringLiteral("Image Quality"), row);
    m_pQuality->setObjectName(QStringLiteral("1006"));
    const QSize button = DialogUnitsRect(font(), 0, 0, 52, 15).size();
    for (QPushButton* b : {m_pOptions, m_pQuality})
    {
        b->setAutoDefault(false);
        b->setMinimumSize(std::max(button.width(), b->sizeHint().width()), button.height());
        rowLayout->addWidget(b);
    }
    rowLayout->addStretch(1);
    // Hidden until OnTypeChange finds the JPG type chosen.
    m_pQuality->hide();
    // In a grid layout the row spans every column below the last row; with any other layout it is
    // simply appended.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(row, grid->rowCount(), 0, 1, grid->columnCount());
    else if (layout())
        layout()->addWidget(row);

    // The type combo tells every change, by the user or by selectNameFilter.
    if (auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        connect(types, &QComboBox::currentIndexChanged, this, &CImageImportDlg::OnTypeChange);
    else
        connect(this, &QFileDialog::filterSelected, this, &CImageImportDlg::OnTypeChange);
    connect(m_pOptions, &QPushButton::clicked, this, &CImageImportDlg::OnOptions);
    connect(m_pQuality, &QPushButton::clicked, this, &CImageImportDlg::OnImageQuality);
    // Runs at once so the button and the suffix match the first type; showEvent then finds the
    // dialog already initialised.
    OnInitDialog();
}

void CImageImportDlg::showEvent(QShowEvent* event)
{
    if (!m_bInitialised) OnInitDialog();
    QFileDialog::showEvent(event);
}

bool CImageImportDlg::OnInitDialog()
{
    m_bInitialised = true;
    setLabelText(QFileDialog::Accept, QStringLiteral("SaveAs"));
    setWindowTitle(QStringLiteral("Save As"));
    OnTypeChange();
    return true;
}

// Gives -1 when the chosen label is not in the list, which leaves the quality button hidden.
int CImageImportDlg::TypeIndex() const { return int(nameFilters().indexOf(selectedNameFilter())); }

void CImageImportDlg::OnTypeChange()
{
    const int index = TypeIndex();
    m_pQuality->setVisible(index == kJpgType);
    // A name typed without an extension takes the chosen type's.
    const QString extension = ExtensionOfFilter(selectedNameFilter());
    // An empty extension leaves the previous suffix in place.
    if (!extension.isEmpty()) setDefaultSuffix(extension);
}

void CImageImportDlg::OnOptions()
{
    CDlgImageOptions dialog(this);
    dialog.m_nWidth = m_nWidth;
    dialog.m_nHeight = m_nHeight;
    // A cancelled dialog, or one left without a specified size, changes nothing; once a size has
    // been taken, m_bResize stays set.
    if (CPrompts::Exec(&dialog, QStringLiteral("image-options")) != QDialog::Accepted || !dialog.m_bSpecifySize) return;
    m_nWidth = dialog.m_nWidth;
    m_nHeight = dialog.m_nHeight;
    m_bResize = true;
}

void CImageImportDlg::OnImageQuality()
{
    CDlgJpegOptions dialog(this);
    if (CPrompts::Exec(&dialog, QStringLiteral("jpeg-options")) != QDialog::Accepted) return;
    // A cancel keeps the quality chosen before.
    m_nJpegQuality = dialog.m_nQuality;
}

QString CImageImportDlg::GetPathName() const { return selectedFiles().value(0); }

QString CImageImportDlg::GetFileExt() const { return SaveAs::ExtensionOf(GetPathName()); }

void CImageImportDlg::accept()
{
    const QString path = GetPathName();
    const QFileInfo info(path);
    // No file to check yet: the base class handles an empty name or a folder.
    if (path.isEmpty() || info.isDir())
    {
        QFileDialog::accept(); // opens the folder
        return;
    }
    if ((m_nFlags & OFN_PATHMUSTEXIST) && !info.absoluteDir().exists())
    {
        CPrompts::MessageBox(this, QStringLiteral("%1\nThe path does not exist.\nCheck the path and try again.").arg(path),
                             MB_ICONEXCLAMATION, windowTitle());
        return;
    }
    // Asks only with OFN_OVERWRITEPROMPT set and an existing file; any answer but Yes keeps the
    // dialog open.
    if ((m_nFlags & OFN_OVERWRITEPROMPT) && info.exists() &&
        CPrompts::MessageBox(this, QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
                             MB_YESNO | MB_ICONEXCLAMATION, windowTitle()) != IDYES)
        return;
    QFileDialog::accept();
}
