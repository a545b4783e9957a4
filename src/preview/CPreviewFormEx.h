// The preview pane under the folder tree: the file selected in the list, in a second image
// control under a 19-pixel caption that reads "Preview" or the image's size and depth.
//
// ShowPreview answers at once from the file's header (result and caption) and clears the
// control; the pixels are decoded at the pane's size on a worker and shown when they arrive,
// unless a newer selection has replaced them. ImageControl() first waits for the decode still
// under way, so whoever acts on the previewed image gets the one the caption names.
#pragma once

#include <QWidget>

class CLumetraAppView;
class CVevivedUdi;
class CPreviewCaption;
class CPreviewDecoder;
struct PreviewImage;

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
    CPreviewDecoder* Decoder() const { return m_pDecoder; }
    // True while a decode asked by ShowPreview has not been shown yet.
    bool IsPending() const { return m_nPending != 0; }
    // Stops the worker and waits for it; the pane shows nothing new afterwards.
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
    void OnDecoded(quint64 number);
    void Apply(PreviewImage& image);
    void ClearPreview();
    // What the image control shows of the pane: all of it below the caption.
    QSize ImageArea() const;

    CVevivedUdi* m_wndImage = nullptr;
    CPreviewCaption* m_wndCaption = nullptr;
    int m_nPaneWidth = 0;
    CLumetraAppView* m_pAppView = nullptr;
    CPreviewDecoder* m_pDecoder = nullptr;
    quint64 m_nPending = 0; // request whose image is awaited
};
