// Pane captions: the close button shown and hidden by the room the text leaves, its look
// and tooltip, and the preview caption that never shows it.
#include "frame/CCaptionButton.h"
#include "frame/CPreviewCaption.h"

#include <QSignalSpy>
#include <QtTest>

namespace
{
class CCountingCaption : public CTreeSingleCaption
{
public:
    using CTreeSingleCaption::CTreeSingleCaption;
    int closes = 0;
    bool OnCloseButton() override
    {
        ++closes;
        return true;
    }
};
} // namespace

class TestCaption : public QObject
{
    Q_OBJECT
    QWidget* m_parent = nullptr;

private Q_SLOTS:
    void init()
    {
        m_parent = new QWidget;
        m_parent->resize(400, 100);
        m_parent->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_parent));
    }
    void cleanup()
    {
        delete m_parent;
        m_parent = nullptr;
    }

    void closeButtonFollowsTheRoom()
    {
        auto* caption = new CCountingCaption(m_parent);
        const QString text = QStringLiteral("Folders");
        caption->Create(m_parent, text, QRect(0, 0, 300, 19), 65535);
        caption->SetShowCloseButton(true);
        // TextRight is the indent, plus the text's advance in the caption's own font, plus 10
        // more. With an indent of 7 and a 40-pixel text it would be 57.
        const int textRight = CTreeSingleCaption::kTextIndent + caption->fontMetrics().horizontalAdvance(text) + 10;
        QCOMPARE(caption->TextRight(), textRight);

        // Create already set a width of 300, so resizing to 300 changes nothing. The
        // one-pixel-wider resize is a real change, and with it the caption places its button.
        caption->resize(300, 19);
        caption->resize(301, 19); // a resize places the button
        QVERIFY(caption->CloseButton()->isVisible());
        // The button sits 20 pixels in from the right edge and 2 down, at 16x15. At width 301 its
        // left edge is 301 - 20 = 281.
        QCOMPARE(caption->CloseButton()->geometry(), QRect(301 - 20, 2, 16, 15));

        // The button's left edge (width - 20) reaching the text's end hides it ...
        caption->resize(textRight + 20, 19);
        // At width textRight + 20 the button's left edge equals textRight exactly, so just
        // touching the text's end already counts as too little room.
        QVERIFY(!caption->CloseButton()->isVisible());
        // ... one pixel more shows it again.
        caption->resize(textRight + 21, 19);
        QVERIFY(caption->CloseButton()->isVisible());

        QSignalSpy clicks(caption->CloseButton(), &QAbstractButton::clicked);
        QTest::mouseClick(caption->CloseButton(), Qt::LeftButton);
        // The click reaches the overridden OnCloseButton once.
        QCOMPARE(caption->closes, 1);
        QCOMPARE(caption->CloseButton()->toolTip(), QStringLiteral("Close"));
    }

    // Changing the text alone does not re-check the room. The button keeps its state until the
    // next resize, which compares the new text's end with the button's left edge (202 - 20 = 182).
    void longerTextHidesTheButtonAtTheNextResize()
    {
        auto* caption = new CTreeSingleCaption(m_parent);
        caption->Create(m_parent, QStringLiteral("A"), QRect(0, 0, 200, 19), 1);
        caption->SetShowCloseButton(true);
        caption->resize(201, 19);
        QVERIFY(caption->CloseButton()->isVisible());
        // Forty 'W' characters push TextRight past that edge while the button is still shown from
        // the last resize.
        caption->UpdateCaption(QString(40, QChar('W')));
        caption->resize(202, 19);
        QVERIFY(!caption->CloseButton()->isVisible());
    }

    void previewCaptionNeverShowsTheButton()
    {
        auto* caption = new CPreviewCaption(m_parent);
        caption->Create(m_parent, QStringLiteral("Preview"), QRect(0, 0, 300, 19), 65535);
        caption->SetShowCloseButton(false);
        caption->resize(400, 19);
        QVERIFY(!caption->CloseButton()->isVisible());
        // The numeric id given to Create becomes the widget's object name as a decimal string.
        QCOMPARE(caption->objectName(), QStringLiteral("65535"));
        QCOMPARE(caption->CaptionText(), QStringLiteral("Preview"));
    }

    void textIsBlackSevenPixelsIn()
    {
        auto* caption = new CPreviewCaption(m_parent);
        caption->Create(m_parent, QStringLiteral("IIIIIIII"), QRect(0, 0, 200, 19), 65535);
        const QImage shot = caption->grab().toImage();
        int firstDark = -1;
        // Scans columns left to right and stops at the first column holding a pixel darker than
        // grey 60. The bottom row is left out of the scan, so whatever is drawn along it does not
        // count as text.
        for (int x = 0; x < shot.width() && firstDark < 0; ++x)
            for (int y = 0; y < shot.height() - 1; ++y)
                if (qGray(shot.pixel(x, y)) < 60)
                {
                    firstDark = x;
                    break;
                }
        // The first dark column may fall up to 3 pixels right of kTextIndent, since a glyph can
        // start a little inside its advance. The failure message prints the column that was found.
        QVERIFY2(firstDark >= CTreeSingleCaption::kTextIndent && firstDark <= CTreeSingleCaption::kTextIndent + 3,
                 qPrintable(QString::number(firstDark)));
    }

    void captionButtonLook()
    {
        CCaptionButton button;
        const QFont font;
        QVERIFY(button.SetupCaptionButton(&font));
        button.SetIcons(MakeCloseIcon());
        // With m_bColdBorder off, a button that is not hot draws no border, so its corner pixel
        // shows the palette's button colour.
        button.m_bColdBorder = false;
        button.resize(16, 15);
        // Cold: no border; hot: the blue border.
        QCOMPARE(button.grab().toImage().pixelColor(0, 0), button.palette().color(QPalette::Button));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseMove(&button, QPoint(8, 7));
        // Hover arrives through the event loop, so QTRY_VERIFY polls until the button reports
        // itself hot.
        QTRY_VERIFY(button.IsHot());
        QCOMPARE(button.grab().toImage().pixelColor(0, 0), CCaptionButton::kHotBorder);
    }
};

QTEST_MAIN(TestCaption)
#include "tst_caption.moc"
