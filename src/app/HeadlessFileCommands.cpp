/*
 * Runs a copy, move or delete command on the view's loaded image with nobody at the screen. It
 * installs a prompt answerer, makes the view the active pane and routes the command id through the
 * frame as the menu does. The answerer fills in and accepts the file-operation dialog, prints
 * every message to stderr and records in a shared outcome whether an error appeared and whether
 * the dialog was accepted. The exit code is read from that outcome once the command has returned.
 */
#include "app/HeadlessFileCommands.h"

#include "dialogs/CDlgFileOper.h"
#include "frame/CMainFrame.h"
#include "frame/CommandIds.h"
#include "platform/MessageBox.h"
#include "view/CLumetraAppView.h"

#include <QLineEdit>

#include <cstdio>
#include <memory>

namespace
{
void PrintError(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
}

// The replace question is told apart from the other yes/no questions by its wording alone.
bool IsReplaceQuestion(const QString& text)
{
    return text.startsWith(QLatin1String("The file '")) && text.contains(QLatin1String("has already exists"));
}
} // namespace

int RunFileCommand(CMainFrame* frame, int id, const QString& folder)
{
    CLumetraAppView* view = frame ? frame->GetAppView() : nullptr;
    if (!view || !view->IsImageLoaded())
    {
        PrintError(QStringLiteral("There is no image to act on."));
        return 1;
    }
    struct Outcome
    {
        bool failed = false;
        bool accepted = false;
    };
    // Shared, because the answerer stays installed after this function returns and must still hold
    // a live outcome.
    auto outcome = std::make_shared<Outcome>();
    // Delete starts out accepted; for copy and move, only the dialog branch below can set it.
    outcome->accepted = id == ID_DELETE;
    // Stays set after the command: anything asked later is only printed.
    CPrompts::SetAnswerer([outcome, view, folder](const PromptRecord& r) -> int {
        if (r.kind == QLatin1String("dialog"))
        {
            auto* dialog = view->findChild<CDlgFileOper*>();
            if (!dialog) return IDCANCEL;
            dialog->OnInitDialog();
            // The command line's folder goes into the dialog's field before OK runs its own checks
            // on it.
            if (auto* field = qobject_cast<QLineEdit*>(dialog->Control(1013))) field->setText(folder);
            dialog->OnOK();
            outcome->accepted = dialog->result() == QDialog::Accepted;
            return dialog->result();
        }
        if (r.kind != QLatin1String("message")) return IDCANCEL;
        PrintError(r.text);
        // The low nibble of the type holds the buttons and the next nibble the icon, so a stop
        // icon or an "Error" caption marks the run as failed.
        if (r.caption == QLatin1String("Error") || (r.type & 0xF0) == MB_ICONHAND) outcome->failed = true;
        // The command line asked for the deletion and for the folder; an existing file is kept.
        if ((r.type & 0xF) == MB_YESNO) return IsReplaceQuestion(r.text) ? IDNO : IDYES;
        return IDOK;
    });
    frame->SetActivePane(view);
    frame->RouteCommand(id);
    // Example: an accepted copy with no error message gives 0; an accepted copy that printed an
    // Error message gives 1.
    return outcome->failed || !outcome->accepted ? 1 : 0;
}
