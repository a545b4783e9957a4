// The preview pane under the folder tree: the file selected in the list, in a second image
// control under a 19-pixel caption that reads "Preview" or the image's size and depth.
//
// ShowPreview answers at once from the file's header (result and caption) and shows nothing of
// the previous file; the pixels are decoded at the pane's size on the loader's workers (the
// preview's own request, beside the image face's) and shown when they arrive, unless a newer
// selection has replaced them, which stops their decode. ImageControl() first waits for the
// decode still under way, so whoever acts on the previewed image gets the one the caption names.
#pragma once

#include <QWidget>

class CLumetraAppView;
class CVevivedUdi;
class CPreviewCaption;

class CPreviewFormEx : public QWidget
{
    Q_OBJECT
public:
    explicit CPreviewFormEx(QWidget* parent = nullptr);
    ~CPreviewFormEx() override;

    void SetAppView(CLumetraAppView* view) { m_pAppView = view; }
    // Shows a file (an empty path clears the pane); false when there is nothing to show.
    bool ShowPreview(const QString& path);
    // The pane's last width, which the left pane keeps as the preview's height.
    int GetPaneWidth() const { return m_nPaneWidth; }
    // The preview's image control, showing the previewed file (waits for its decode).
    CVevivedUdi* ImageControl();
    void OnInitialUpdate();

    CPreviewCaption* Caption() const { return m_wndCaption; }
    QString CaptionText() const;
    // True while a decode asked by ShowPreview has not been shown yet.
    bool IsPending() const { return !m_strPending.isEmpty(); }
    // ShowPreview calls with a file, and their images shown (a newer selection drops the rest).
    int RequestCount() const { return m_nRequests; }
    int ShownCount() const { return m_nShown; }
    // Drops what is asked; the pane shows nothing new afterwards.
    void Shutdown();

    inline static constexpr int kCaptionHeight = 19;
    inline static constexpr int kImageTop = 20;

Q_SIGNALS:
    // The image of a ShowPreview call is on screen (or its decode failed).
    void PreviewShown(const QString& path);

protected:
    int OnCreate();
    void OnSize(int cx, int cy);
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void OnImageEvent3(short button);
    void OnToggleFace();
    void OnPixelsReady();
    void UpdateCaption();
    void ClearPreview();
    // What the image control shows of the pane: all of it below the caption.
    QSize ImageArea() const;

    CVevivedUdi* m_wndImage = nullptr;
    CPreviewCaption* m_wndCaption = nullptr;
    int m_nPaneWidth = 0;
    CLumetraAppView* m_pAppView = nullptr;
    QString m_strPending; // the file whose pixels are awaited
    bool m_bShutDown = false;
    int m_nRequests = 0;
    int m_nShown = 0;
};
