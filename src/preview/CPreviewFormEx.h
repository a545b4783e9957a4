// The preview pane under the folder tree. Until the preview lands this pane is empty; the
// view and the left pane already talk to it through this interface.
#pragma once

#include <QWidget>

class CLumetraAppView;
class CVevivedUdi;

class CPreviewFormEx : public QWidget
{
    Q_OBJECT
public:
    explicit CPreviewFormEx(QWidget* parent = nullptr);
    void SetAppView(CLumetraAppView* view) { m_pAppView = view; }
    // Shows a file (an empty path clears the pane).
    void ShowPreview(const QString& path);
    // The pane's last width, which the left pane keeps as the preview's height.
    int GetPaneWidth() const { return m_nPaneWidth; }
    CVevivedUdi* ImageControl() const { return nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CLumetraAppView* m_pAppView = nullptr;
    int m_nPaneWidth = 0;
};
