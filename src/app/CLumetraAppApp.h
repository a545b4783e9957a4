// The application: starts imaging once per process, keeps the recent-file list of 4 in the
// profile, builds the document and the main frame and handles About, File Open and Tip of
// the Day.
#pragma once

#include "app/CInitImaging.h"
#include "app/Profile.h"
#include "frame/CmdTarget.h"

#include <QApplication>
#include <QPointer>
#include <memory>

class CMainFrame;
class CLumetraAppDoc;

struct CommandLineInfo
{
    enum Kind { Nothing, File, Folder } kind = Nothing;
    QString path;
    bool hadArgument = false;
};

class CLumetraAppApp : public QApplication, public CCmdTarget
{
    Q_OBJECT
public:
    CLumetraAppApp(int& argc, char** argv);
    ~CLumetraAppApp() override;

    static CLumetraAppApp* Instance();
    static QWidget* MainWindow();

    // Start-up; false ends the program (a missing command-line file).
    bool InitInstance(const QStringList& arguments);
    int ExitInstance();

    CMainFrame* MainFrame() const;
    CLumetraAppDoc* Document() const { return m_pDocument; }
    // Opens a file through the document; null when it does not exist.
    CLumetraAppDoc* OpenDocumentFile(const QString& path);
    void AddToRecentFileList(const QString& path);
    const CRecentFileList& RecentFiles() const { return m_recentFiles; }

    void OnAppAbout();
    void OnFileOpen();
    void OnTipOfTheDay();
    void OnOpenRecentFile(int id);

    bool OnCommand(int id) override;
    bool HasCommand(int id) const override;

    static QString OpenFilter();
    static CommandLineInfo ParseCommandLine(const QStringList& arguments);

private:
    void DecodeWhileStarting(const QString& path);
    CInitImaging m_initImaging;
    CRecentFileList m_recentFiles{4};
    CLumetraAppDoc* m_pDocument = nullptr;
    QPointer<CMainFrame> m_pMainFrame;
};
