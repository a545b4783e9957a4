// The help window: the help pages shipped with the program in a browser of our own, with
// Back, Forward and Contents. One window serves every request; it stays open beside the frame.
#pragma once

#include <QDialog>

class QTextBrowser;
class QToolButton;

class CHelpWindow : public QDialog
{
    Q_OBJECT
public:
    explicit CHelpWindow(QWidget* parent = nullptr);

    // The folder holding the help pages: beside the program, else in the installed data
    // folder, else the copy built into the program.
    static QString HelpFolder();
    // Shows the window on a page of the help ("vevivedudi.html" is the contents).
    void ShowTopic(const QString& page = QStringLiteral("vevivedudi.html"));
    QTextBrowser* Browser() const { return m_pBrowser; }

private:
    QTextBrowser* m_pBrowser = nullptr;
    QToolButton* m_pBack = nullptr;
    QToolButton* m_pForward = nullptr;
};
