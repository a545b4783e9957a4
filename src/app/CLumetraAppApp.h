// The application: starts imaging once per process, keeps the recent-file list of 4 in the
// profile, builds the document and the main frame and handles About, File Open and Tip of
// the Day.
#pragma once

#include "app/CInitImaging.h"
#include "app/OneWindow.h"
#include "app/Profile.h"
#include "frame/CmdTarget.h"

#include <QApplication>
#include <QIcon>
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
    // The program's own icon as its windows carry it, in the sizes window managers draw (up to
    // 128 pixels: every size is sent to the X server when a window is shown, and 256 pixels
    // alone were three quarters of it; launchers take that one from the installed icon theme).
    static QIcon AppIcon();
    // Gives every window the program's icon, once.
    static void ProvideWindowIcon();
    // The icon's files, one per size.
    static QStringList AppIconFiles();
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

    // "Use one window": while on, a later start's file or folder opens in this window.
    void SetOneWindow(bool on);
    bool IsOneWindow() const { return m_oneWindow.IsListening(); }
    // A name handed over by a later start (its exact bytes; empty: only show the window).
    void OnNameHandedOver(const QByteArray& name);

    static QString OpenFilter();
    static CommandLineInfo ParseCommandLine(const QStringList& arguments);

private:
    void DecodeWhileStarting(const QString& path);
    CInitImaging m_initImaging;
    COneWindow m_oneWindow;
    CRecentFileList m_recentFiles{4};
    CLumetraAppDoc* m_pDocument = nullptr;
    QPointer<CMainFrame> m_pMainFrame;
};
