// Image Information: a panel docked beside the image or the list that follows the current
// image. The file is read on a worker; a newer image replaces an answer still on its way.
#pragma once

#include "imagecontrol/ImageInformation.h"

#include <QDockWidget>
#include <QFutureWatcher>

class QTextBrowser;

class CImageInfoPanel : public QDockWidget
{
    Q_OBJECT
public:
    explicit CImageInfoPanel(QWidget* parent = nullptr);
    ~CImageInfoPanel() override;

    // Shows what `path` holds (nothing for an empty path); the same path is not read again.
    void Follow(const QString& path);
    // Reads the file shown again (it was rewritten under the same name).
    void Reread();
    // The information shown, once its read has finished.
    const ImageInformation& Shown() const { return m_shown; }
    QTextBrowser* Browser() const { return m_pText; }

private:
    // The page's HTML for the information (the file's own texts escaped).
    static QString Html(const ImageInformation& info);
    // Reads `path` (or queues it behind the read under way).
    void Ask(const QString& path);
    void OnReadFinished();
    void OnLinkClicked(const QUrl& url);

    QTextBrowser* m_pText;
    QString m_strPath;
    ImageInformation m_shown;
    QFutureWatcher<ImageInformation> m_watcher;
    int m_nAsked = 0;   // reads asked for
    int m_nReading = 0; // which of them is under way
};
