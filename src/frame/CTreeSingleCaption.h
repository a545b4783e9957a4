// A pane caption: a thin bar across the top of a pane with its text drawn 7 pixels in, and a
// close button at the right end that is shown only while the text leaves room for it.
#pragma once

#include <QIcon>
#include <QRect>
#include <QWidget>

class CCaptionButton;

class CTreeSingleCaption : public QWidget
{
    Q_OBJECT
public:
    explicit CTreeSingleCaption(QWidget* parent = nullptr);
    ~CTreeSingleCaption() override;

    // Places the caption in `parent` with its text; the id becomes the object name.
    bool Create(QWidget* parent, const QString& text, const QRect& rect, int id);
    void UpdateCaption(const QString& text, const QIcon& icon = QIcon());
    QString CaptionText() const { return m_strText; }
    // Takes effect at the next resize.
    void SetShowCloseButton(bool show) { m_bShowCloseButton = show; }
    // Called when the close button is clicked.
    virtual bool OnCloseButton() { return true; }

    CCaptionButton* CloseButton() const { return m_btnClose; }
    int TextRight() const { return m_nTextRight; }

    inline static constexpr int kCloseButtonId = 9500;
    inline static constexpr int kTextIndent = 7;

protected:
    int OnCreate();
    void OnSize();
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Draws the text in the caption's text rectangle and remembers where it ends.
    virtual void DrawCaptionText(QPainter& painter, QRect rect);

private:
    void MeasureText();

    CCaptionButton* m_btnClose = nullptr;
    QRect m_rcButton;
    int m_nTextRight = 0;
    bool m_bShowCloseButton = false;
    QString m_strText;
    QIcon m_icon;
};
