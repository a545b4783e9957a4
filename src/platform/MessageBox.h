// Every message box and modal question of the program goes through here, so tests and the
// headless face can answer it without a modal loop and see what was asked.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class QDialog;

enum MessageBoxType : unsigned
{
    MB_OK = 0x0,
    MB_YESNO = 0x4,
    MB_ICONHAND = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct PromptRecord
{
    QString kind; // "message", "open-file", "folder", "dialog"
    QString text;
    QString caption;
    unsigned type = 0;
    QString folder = {}; // the folder a file dialog starts in
};

class CPrompts
{
public:
    // Answers a prompt instead of showing it; returns the result the prompt would give.
    using Answerer = std::function<int(const PromptRecord&)>;
    static void SetAnswerer(Answerer answerer);
    static bool IsAnswered();
    // What was asked while an answerer was set, the latest kMaxRecords; nothing is kept otherwise.
    static QList<PromptRecord>& Recorded();
    static void Record(const PromptRecord& record);
    inline static constexpr int kMaxRecords = 256;

    // A box owned by `owner`; without a caption of its own it carries the application name.
    static int MessageBox(QWidget* owner, const QString& text, unsigned type, const QString& caption = QString());
    // File Open; empty when cancelled. An answerer gives the file through SetNextFile.
    static QString GetOpenFileName(QWidget* owner, const QString& filter, const QString& defaultSuffix,
                                   const QString& startFolder = QString());
    static void SetNextFile(const QString& path);
    // A folder chosen in the folder dialog; empty when cancelled. An answerer gives the folder
    // through SetNextFile.
    static QString GetExistingDirectory(QWidget* owner, const QString& title, const QString& start);
    // Runs a modal dialog (or lets the answerer decide its result).
    static int Exec(QDialog* dialog, const QString& what);
};
