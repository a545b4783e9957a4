#include "app/CLumetraAppDoc.h"

#include "app/AppEvents.h"
#include "app/CLumetraAppApp.h"
#include "platform/MessageBox.h"
#include "platform/NativeName.h"
#include "platform/RemoteReads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <climits>
#include <unistd.h>

CLumetraAppDoc::CLumetraAppDoc(QObject* parent) : QObject(parent) {}
CLumetraAppDoc::~CLumetraAppDoc() = default;

QString CLumetraAppDoc::LongPathName(const QString& path)
{
    if (path.isEmpty()) return QString();
    if (path.startsWith(u'/')) return QDir::cleanPath(path);
    // Joined as text: Qt's own file functions would change a name that is not valid UTF-8.
    char cwd[PATH_MAX];
    const QString folder = ::getcwd(cwd, sizeof cwd) ? NativeName::ToText(QByteArray(cwd)) : QDir::currentPath();
    return QDir::cleanPath(folder + u'/' + path);
}

bool CLumetraAppDoc::OnOpenDocument(const QString& path)
{
    if (path.isNull()) return false;
    // Names are taken literally: "*" and "?" are ordinary characters of a Linux file name.
    if (!path.isEmpty() && CRemoteReads::Exists(path, false))
    {
        m_strImagePath = path;
        if (QWidget* main = CLumetraAppApp::MainWindow())
            QCoreApplication::postEvent(main, new QEvent(kImageFileOpenedEvent));
        return true;
    }
    CLumetraAppApp::ProvideWindowIcon(); // the prompt may come before the window's first paint
    CPrompts::MessageBox(CLumetraAppApp::MainWindow(), QStringLiteral("The file '%1' does not exists.").arg(NativeName::Shown(path)),
                         MB_ICONHAND);
    return false;
}

void CLumetraAppDoc::SetPathName(const QString& path, bool addToRecentList)
{
    const QString longPath = LongPathName(path);
    // A path that cannot be converted keeps the text as passed in.
    m_strPathName = longPath.isEmpty() ? path : longPath;
    const QString title = QFileInfo(m_strPathName).fileName();
    if (!title.isEmpty()) SetTitle(title);
    // The settings store keeps text: a name that is not valid UTF-8 would come back as another name.
    if (addToRecentList && !NativeName::CarriesBytes(m_strPathName))
        if (auto* app = CLumetraAppApp::Instance()) app->AddToRecentFileList(m_strPathName);
}

void CLumetraAppDoc::SetTitle(const QString& title)
{
    m_strTitle = NativeName::Shown(title);
    Q_EMIT TitleChanged(m_strTitle);
}
