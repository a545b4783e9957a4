// The owner-drawn button: hot and cold states under the mouse, a double click as two clicks,
// the default button's frame, icon placement and the transparent background.
#include "frame/CFlatButton.h"

#include <QSignalSpy>
#include <QtTest>

namespace
{
// Builds an icon whose pixels all share one colour, so one sampled pixel shows whether the hot
// icon, the cold icon or neither was drawn there. The 16x16 default is the size the placement
// offsets in iconPlacementWithText_data assume.
QIcon Solid(const QColor& colour, QSize size = QSize(16, 16))
{
    QPixmap pm(size);
    pm.fill(colour);
    return QIcon(pm);
}

// Renders the widget off screen with grab() and reads one pixel in the widget's own coordinates,
// so each check sees state set just before without waiting for a paint event.
QColor PixelAt(QWidget* w, QPoint p) { return w->grab().toImage().pixelColor(p); }
} // namespace

class TestFlatButton : public QObject
{
    Q_OBJECT
    QWidget* m_parent = nullptr;
    // Parented to m_parent, so deleting m_parent in cleanup also frees the button.
    CFlatButton* m_button = nullptr;

    // Each part gets a distinct colour, so a compared pixel tells background from icon and hot
    // from cold.
    const QColor kColdBack{0, 0, 200};
    const QColor kHotBack{200, 0, 0};
    const QColor kHotIcon{0, 200, 0};
    const QColor kColdIcon{200, 200, 0};
    const QColor kHotBorder{49, 106, 197};

private Q_SLOTS:
    // Runs before every test function, so each test starts with a fresh 60x40 button at (80, 40)
    // on a white parent; the white is what transparentShowsTheParent expects to show through.
    void init()
    {
        m_parent = new QWidget;
        m_parent->resize(240, 120);
        m_parent->setAutoFillBackground(true);
        QPalette pal = m_parent->palette();
        pal.setColor(QPalette::Window, QColor(255, 255, 255));
        m_parent->setPalette(pal);
        m_button = new CFlatButton(m_parent);
        m_button->setGeometry(80, 40, 60, 40);
        m_button->SetColdBackColor(kColdBack);
        m_button->SetHotBackColor(kHotBack);
        m_button->SetIcons(Solid(kHotIcon), Solid(kColdIcon));
        m_button->SetHotBorderColor(kHotBorder, true);
        m_parent->show();
        // The window must be mapped before synthetic mouse moves can reach it.
        QVERIFY(QTest::qWaitForWindowExposed(m_parent));
    }
    void cleanup()
    {
        delete m_parent;
        m_parent = nullptr;
    }

    void hotAndColdUnderTheMouse()
    {
        const QPoint centre = m_button->rect().center();
        QVERIFY(!m_button->IsHot());
        // (3, 3) lies inside the border but away from the centred icon, so it samples the
        // background.
        QCOMPARE(PixelAt(m_button, QPoint(3, 3)), kColdBack);
        QCOMPARE(PixelAt(m_button, centre), kColdIcon); // icon without text: centred
        // Flat and cold with custom border colours: the cold border.
        QCOMPARE(PixelAt(m_button, QPoint(0, 0)), QColor(m_button->palette().color(QPalette::Mid).rgb()));

        // Hover state arrives through events, so QTRY_VERIFY polls until IsHot() turns true.
        QTest::mouseMove(m_button, centre);
        QTRY_VERIFY(m_button->IsHot());
        QCOMPARE(PixelAt(m_button, QPoint(3, 3)), kHotBack);
        QCOMPARE(PixelAt(m_button, centre), kHotIcon);
        QCOMPARE(PixelAt(m_button, QPoint(0, 0)), kHotBorder);

        // (10, 10) in the parent is outside the button, which starts at (80, 40).
        QTest::mouseMove(m_parent, QPoint(10, 10));
        QTRY_VERIFY(!m_button->IsHot());
        QCOMPARE(PixelAt(m_button, QPoint(3, 3)), kColdBack);
        QCOMPARE(PixelAt(m_button, centre), kColdIcon);
    }

    void heldDownOutsideStaysCold()
    {
        // A press that begins on the parent and is still held while the pointer enters the button
        // must not make it hot.
        QTest::mousePress(m_parent, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(m_button, m_button->rect().center());
        QTest::qWait(0); // let the move arrive; nothing may light up
        QVERIFY(!m_button->IsHot());
        // Releasing here keeps the held button from leaking into the next test.
        QTest::mouseRelease(m_parent, Qt::LeftButton, {}, QPoint(10, 10));
    }

    void coldBorderWithCustomColours()
    {
        const QColor cold(10, 20, 30);
        m_button->SetColdBorderColor(cold, true);
        QCOMPARE(PixelAt(m_button, QPoint(0, 0)), cold);
        // With the cold border switched off, the corner pixel shows the cold background instead.
        m_button->m_bColdBorder = false;
        QCOMPARE(PixelAt(m_button, QPoint(0, 0)), kColdBack);
    }

    void doubleClickIsTwoClicks()
    {
        QSignalSpy clicks(m_button, &QAbstractButton::clicked);
        // What the window system delivers: press, release, double click (the second press), release.
        const QPoint at = m_button->rect().center();
        QTest::mousePress(m_button, Qt::LeftButton, {}, at);
        QTest::mouseRelease(m_button, Qt::LeftButton, {}, at);
        // Built by hand so the second press arrives only as a MouseButtonDblClick; a count of 2
        // means that event is treated as a press.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, m_button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(m_button, &dbl);
        QTest::mouseRelease(m_button, Qt::LeftButton, {}, at);
        QCOMPARE(clicks.count(), 2);
    }

    // Only the raised default row expects a black frame; a flat default button does not get one.
    void defaultButtonFrame_data()
    {
        QTest::addColumn<bool>("flat");
        QTest::addColumn<bool>("isDefault");
        QTest::addColumn<bool>("blackFrame");
        QTest::newRow("raised default") << false << true << true;
        QTest::newRow("raised plain") << false << false << false;
        QTest::newRow("flat default") << true << true << false;
    }
    void defaultButtonFrame()
    {
        QFETCH(bool, flat);
        QFETCH(bool, isDefault);
        QFETCH(bool, blackFrame);
        m_button->SetFlat(flat);
        m_button->SetDefaultButton(isDefault);
        // Moving focus away leaves the default state alone to decide the frame.
        m_parent->setFocus(); // the focus also frames a raised button
        // Compares booleans, so each row states whether the corner must be black or must not be.
        QCOMPARE(PixelAt(m_button, QPoint(0, 0)) == QColor(Qt::black), blackFrame);
    }

    void iconPlacementWithText_data()
    {
        QTest::addColumn<int>("placement");
        QTest::addColumn<QPoint>("iconPixel"); // a pixel inside the icon, in button coordinates
        // 60x40 button, 16x16 icon: left at x 3, right ending 3 before the edge, above at the top of the pair.
        QTest::newRow("left") << 0 << QPoint(3 + 8, 20);
        // A 16-wide icon ending 3 before the right edge covers columns 41..56; 60 - 3 - 8 = 49
        // lies inside it.
        QTest::newRow("right") << 2 << QPoint(60 - 3 - 8, 20);
        QTest::newRow("above") << 1 << QPoint(30, 10);
    }
    void iconPlacementWithText()
    {
        QFETCH(int, placement);
        QFETCH(QPoint, iconPixel);
        m_button->setText(QStringLiteral("Go"));
        m_button->SetIconPlacement(placement);
        QCOMPARE(PixelAt(m_button, iconPixel), kColdIcon);
    }

    void pressedShiftsTheIcon()
    {
        m_button->SetIcons(Solid(kHotIcon, QSize(8, 8)), Solid(kColdIcon, QSize(8, 8)));
        // 8x8 icon centred in 60x40: columns 26..33, rows 16..23.
        QCOMPARE(PixelAt(m_button, QPoint(26, 16)), kColdIcon);
        m_button->setDown(true);
        // Once the button is down, the old top-left corner shows the hot background. The shifted
        // icon covers columns 27..34 and rows 17..24, so (34, 24) is its last pixel.
        QCOMPARE(PixelAt(m_button, QPoint(26, 16)), kHotBack); // moved one pixel right and down
        QCOMPARE(PixelAt(m_button, QPoint(34, 24)), kHotIcon);
        // Releasing the down state keeps it from carrying into the next test.
        m_button->setDown(false);
    }

    void transparentShowsTheParent()
    {
        m_button->SetTransparent(true, true);
        // Adding the button's top-left turns button point (3, 3) into parent coordinates.
        QCOMPARE(m_parent->grab().toImage().pixelColor(m_button->geometry().topLeft() + QPoint(3, 3)), QColor(255, 255, 255));
        m_button->SetTransparent(false, true);
        QCOMPARE(m_parent->grab().toImage().pixelColor(m_button->geometry().topLeft() + QPoint(3, 3)), kColdBack);
    }

    void tooltip()
    {
        m_button->SetTip(QStringLiteral("Browse"), true);
        QCOMPARE(m_button->toolTip(), QStringLiteral("Browse"));
        // Passing false clears the tooltip even though text is given.
        m_button->SetTip(QStringLiteral("Browse"), false);
        QVERIFY(m_button->toolTip().isEmpty());
    }
};

// Creates the application object that widgets need and runs each private slot as a test.
QTEST_MAIN(TestFlatButton)
#include "tst_flatbutton.moc"
