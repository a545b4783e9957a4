/*
 * Wraps message boxes, file and folder pickers and dialog runs. When an answerer is set, each
 * prompt is recorded and answered by it instead of being shown; without one the matching Qt dialog
 * runs. File and folder prompts answered this way return the path given earlier to SetNextFile,
 * which the next such prompt consumes.
 */
#include "platform/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace
{
CPrompts::Answerer g_answerer;
QString g_nextFile;

QList<PromptRecord>& Records()
{
    static QList<PromptRecord> records;
    return records;
}
} // namespace

void CPrompts::SetAnswerer(Answerer answerer) { g_answerer = std::move(answerer); }
bool CPrompts::IsAnswered() { return bool(g_answerer); }
QList<PromptRecord>& CPrompts::Recorded() { return Records(); }

void CPrompts::Record(const PromptRecord& record)
{
    if (!g_answerer) return; // only an answerer reads them
    QList<PromptRecord>& records = Records();
    // The oldest records are dropped so that the list holds at most kMaxRecords after the append.
    // With a limit of 100 and 100 stored, one is removed.
    if (records.size() >= kMaxRecords) records.remove(0, records.size() - kMaxRecords + 1);
    records.append(record);
}
void CPrompts::SetNextFile(const QString& path) { g_nextFile = path; }

int CPrompts::MessageBox(QWidget* owner, const QString& text, unsigned type, const QString& caption)
{
    const QString title = caption.isEmpty() ? QApplication::applicationName() : caption;
    const PromptRecord record{QStringLiteral("message"), text, title, type};
    Record(record);
    if (g_answerer) return g_answerer(record);
    QMessageBox box(owner);
    box.setWindowTitle(title);
    box.setText(text);
    // The 0xF0 bits choose the icon and the 0xF bits the buttons. An unknown icon value shows
    // none.
    switch (type & 0xF0)
    {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    // Any button type other than MB_YESNO shows only OK and returns IDOK.
    if ((type & 0xF) == MB_YESNO)
    {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return IDOK;
}

QString CPrompts::GetOpenFileName(QWidget* owner, const QString& filter, const QString& defaultSuffix,
                                  const QString& startFolder)
{
    const PromptRecord record{QStringLiteral("open-file"), filter, QString(), 0, startFolder};
    Record(record);
    if (g_answerer)
    {
        const int r = g_answerer(record);
        // The prepared path is taken and cleared whatever the answer is, so it never carries over
        // to a later prompt.
        const QString file = g_nextFile;
        g_nextFile.clear();
        return r == IDOK ? file : QString();
    }
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The filter is a ";;"-separated list of name filters.
    dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(defaultSuffix);
    if (!startFolder.isEmpty()) dialog.setDirectory(startFolder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

QString CPrompts::GetExistingDirectory(QWidget* owner, const QString& title, const QString& start)
{
    const PromptRecord record{QStringLiteral("folder"), start, title, 0};
    Record(record);
    if (g_answerer)
    {
        const int r = g_answerer(record);
        const QString folder = g_nextFile;
        g_nextFile.clear();
        return r == IDOK ? folder : QString();
    }
    return QFileDialog::getExistingDirectory(owner, title, start);
}

int CPrompts::Exec(QDialog* dialog, const QString& what)
{
    const PromptRecord record{QStringLiteral("dialog"), what, dialog ? dialog->windowTitle() : QString(), 0};
    Record(record);
    if (g_answerer) return g_answerer(record);
    // Without an answerer, a null dialog returns 0.
    return dialog ? dialog->exec() : 0;
}
