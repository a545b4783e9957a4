/*
 * Shows an image file's information as HTML in a dock. Ask starts one background read through
 * QtConcurrent and a QFutureWatcher. Requests made while it runs only update m_nAsked and
 * m_strPath, and OnReadFinished compares the counters to decide whether to show the result or to
 * read the newest path. Clicked links go to OnLinkClicked.
 */
#include "frame/CImageInfoPanel.h"

#include <QDesktopServices>
#include <QTextBrowser>
#include <QtConcurrent>

CImageInfoPanel::CImageInfoPanel(QWidget* parent) : QDockWidget(QStringLiteral("Image Information"), parent)
{
    setObjectName(QStringLiteral("ImageInformation"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    m_pText = new QTextBrowser(this);
    // Links are handed to OnLinkClicked instead of the browser following them.
    m_pText->setOpenLinks(false);
    m_pText->setMinimumWidth(240);
    setWidget(m_pText);
    connect(m_pText, &QTextBrowser::anchorClicked, this, &CImageInfoPanel::OnLinkClicked);
    connect(&m_watcher, &QFutureWatcher<ImageInformation>::finished, this, &CImageInfoPanel::OnReadFinished);
}

// Blocks until a read under way has finished, before the watcher and the text browser go away.
CImageInfoPanel::~CImageInfoPanel() { m_watcher.waitForFinished(); }

void CImageInfoPanel::Follow(const QString& path)
{
    if (path != m_strPath) Ask(path);
}

void CImageInfoPanel::Reread()
{
    if (!m_strPath.isEmpty()) Ask(m_strPath);
}

void CImageInfoPanel::Ask(const QString& path)
{
    m_strPath = path;
    // Every request is counted, so a read started earlier can be recognised as out of date.
    ++m_nAsked;
    if (path.isEmpty())
    {
        m_shown = ImageInformation();
        m_pText->setHtml(QStringLiteral("<p>No image is shown.</p>"));
        return;
    }
    // One read at a time: what is asked meanwhile is read when the current one ends.
    if (m_watcher.isRunning()) return;
    // Records which request this read answers.
    m_nReading = m_nAsked;
    m_watcher.setFuture(QtConcurrent::run([path] { return ImageInfo::Read(path); }));
}

void CImageInfoPanel::OnReadFinished()
{
    // Example: a read starts with 1 asked; a Follow of another file raises the count to 2 without
    // starting a read; at the end 1 differs from 2, so the newer path is read instead.
    const ImageInformation info = m_watcher.result();
    if (m_nReading != m_nAsked)
    {
        // Another image, or the file again, was asked for while this one was read.
        Ask(m_strPath);
        return;
    }
    m_shown = info;
    m_pText->setHtml(Html(info));
}

QString CImageInfoPanel::Html(const ImageInformation& info)
{
    if (!info.ok) return QStringLiteral("<p>%1</p>").arg(info.error.toHtmlEscaped());
    QString html = QStringLiteral("<table cellspacing=\"2\">");
    QString section;
    for (const InfoField& f : info.fields)
    {
        // A heading row is written each time the section differs from the field before; fields
        // with an empty section that come before any other get no heading.
        if (f.section != section)
        {
            section = f.section;
            html += QStringLiteral("<tr><td colspan=\"2\"><b>%1</b></td></tr>").arg(section.toHtmlEscaped());
        }
        QString value = f.value.toHtmlEscaped();
        if (f.name == QLatin1String("GPS position") && !info.mapLink.isEmpty())
            value = QStringLiteral("<a href=\"%1\">%2</a>").arg(info.mapLink.toHtmlEscaped(), value);
        html += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(f.name.toHtmlEscaped(), value);
    }
    return html + QStringLiteral("</table>");
}

void CImageInfoPanel::OnLinkClicked(const QUrl& url)
{
    // The desktop's map application; a web map where no application takes geo: links.
    if (QDesktopServices::openUrl(url)) return;
    if (!m_shown.webMapLink.isEmpty()) QDesktopServices::openUrl(QUrl(m_shown.webMapLink));
}
