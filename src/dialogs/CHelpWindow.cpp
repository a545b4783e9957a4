/*
 * Builds a modeless help window from a text browser and three tool buttons, and loads a help page
 * into it on request. HelpFolder picks the folder the pages come from. ShowTopic loads a page from
 * there, or a short not-found note, and then brings the window to the front. Back and Forward are
 * enabled by the browser's history signals, and the window title follows the title of each loaded
 * page.
 */
#include "dialogs/CHelpWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

CHelpWindow::CHelpWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("help-window"));
    setWindowTitle(QStringLiteral("VevivedUdi Help"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    setModal(false);

    m_pBrowser = new QTextBrowser(this);
    m_pBrowser->setObjectName(QStringLiteral("help-browser"));
    m_pBrowser->setOpenLinks(true);
    m_pBrowser->setOpenExternalLinks(true); // web addresses go to the desktop's browser
    // Relative links in a page resolve against the help folder chosen when the window is built.
    m_pBrowser->setSearchPaths({HelpFolder()});

    auto button = [this](QStyle::StandardPixmap icon, const QString& text) {
        auto* b = new QToolButton(this);
        b->setIcon(style()->standardIcon(icon));
        b->setText(text);
        b->setToolTip(text);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        return b;
    };
    m_pBack = button(QStyle::SP_ArrowBack, QStringLiteral("Back"));
    m_pForward = button(QStyle::SP_ArrowForward, QStringLiteral("Forward"));
    QToolButton* contents = button(QStyle::SP_DirHomeIcon, QStringLiteral("Contents"));
    m_pBack->setEnabled(false);
    m_pForward->setEnabled(false);
    connect(m_pBack, &QToolButton::clicked, m_pBrowser, &QTextBrowser::backward);
    connect(m_pForward, &QToolButton::clicked, m_pBrowser, &QTextBrowser::forward);
    // Contents reloads the default contents page through ShowTopic.
    connect(contents, &QToolButton::clicked, this, [this] { ShowTopic(); });
    connect(m_pBrowser, &QTextBrowser::backwardAvailable, m_pBack, &QWidget::setEnabled);
    connect(m_pBrowser, &QTextBrowser::forwardAvailable, m_pForward, &QWidget::setEnabled);
    connect(m_pBrowser, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = m_pBrowser->documentTitle();
        // A page with no title of its own falls back to the plain help title.
        setWindowTitle(title.isEmpty() ? QStringLiteral("VevivedUdi Help") : title);
    });

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_pBack);
    bar->addWidget(m_pForward);
    bar->addWidget(contents);
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(m_pBrowser, 1);
    // About 80 characters wide and 40 lines high in the window's font.
    const QFontMetrics fm(font());
    resize(fm.averageCharWidth() * 84, fm.lineSpacing() * 40);
}

QString CHelpWindow::HelpFolder()
{
    const QString dir = QApplication::applicationDirPath();
    // The folder beside the program is tried first, then the installed share folder; a folder
    // counts only when it holds the contents page.
    for (const QString& candidate : {dir + QStringLiteral("/help"), dir + QStringLiteral("/../share/vevivedudi/help")})
        if (QFileInfo::exists(candidate + QStringLiteral("/vevivedudi.html"))) return QDir::cleanPath(candidate);
    // The built-in resource path is returned without a check, so ShowTopic's existence test
    // decides for it as well.
    return QStringLiteral(":/help");
}

void CHelpWindow::ShowTopic(const QString& page)
{
    const QString path = HelpFolder() + u'/' + page;
    if (QFileInfo::exists(path))
        m_pBrowser->setSource(path.startsWith(u':') ? QUrl(QStringLiteral("qrc") + path) : QUrl::fromLocalFile(path));
    else
        m_pBrowser->setHtml(QStringLiteral("<h2>Help</h2><p>The help page %1 was not found.</p>").arg(page.toHtmlEscaped()));
    // Shown, raised and activated on every call, so a help window already open behind the frame
    // comes to the front.
    show();
    raise();
    activateWindow();
}
