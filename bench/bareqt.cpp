// vevbareqt [--bars] [PHOTO] [--grab OUT.png]: an empty QMainWindow and nothing else, the floor Qt
// itself sets for a window on screen; with PHOTO the window shows it fitted (read by Qt's own
// reader in this process before the window is shown), the floor for a Qt program painting a
// photo. With --bars the empty window has what a viewer's empty window shows: a menu bar, a
// toolbar of small icons (some with their text), a status bar with a text pane and three
// indicators, and two lines of text, at a viewer's window size; the floor Qt sets for such a window. With --grab
// it paints the window once into OUT.png and ends.
#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace
{
class CPhotoWidget : public QWidget
{
public:
    QImage m_image;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (m_image.isNull()) return;
        const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), m_image);
    }
};

void AddBars(QMainWindow& window)
{
    for (const char* title : {"&File", "&Edit", "&View", "Tools", "Zoom", "&Help"})
    {
        QMenu* menu = window.menuBar()->addMenu(QString::fromLatin1(title));
        for (int i = 0; i < 10; ++i) menu->addAction(QStringLiteral("Command %1").arg(i + 1));
    }
    QToolBar* toolbar = window.addToolBar(QStringLiteral("Toolbar"));
    toolbar->setIconSize(QSize(16, 16));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const char* texts[] = {"Open", "Save As", "", "", "Print", "Zoom In", "Zoom Out", "", "", "", "", "", "", ""};
    for (int i = 0; i < 14; ++i)
    {
        QPixmap icon(16, 16);
        icon.fill(QColor::fromHsv(i * 25, 160, 200));
        QAction* action = toolbar->addAction(QIcon(icon), QString::fromLatin1(texts[i]));
        if (!*texts[i])
            if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action))) button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        if (i % 4 == 3) toolbar->addSeparator();
    }
    window.statusBar()->addWidget(new QLabel(QStringLiteral("Ready")), 1);
    for (const char* indicator : {"CAP", "NUM", "SCRL"})
    {
        auto* label = new QLabel(QString::fromLatin1(indicator));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setEnabled(false);
        window.statusBar()->addPermanentWidget(label);
    }
    auto* hint = new QLabel(QStringLiteral("Open an image with File > Open (Ctrl+O), or drop one here.\n"
                                           "Show the folder tree with View > Folder Tree (F9), or double-click here."));
    // Above the middle, where the bench reads the window's colour.
    hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    hint->setContentsMargins(0, 60, 0, 0);
    window.setCentralWidget(hint);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(800, 600);
    QStringList args = app.arguments();
    args.removeFirst();
    const int grab = int(args.indexOf(QStringLiteral("--grab")));
    const QString out = grab >= 0 ? args.value(grab + 1) : QString();
    if (grab >= 0) args.remove(grab, std::min<qsizetype>(2, args.size() - grab));
    if (args.removeAll(QStringLiteral("--bars")))
    {
        window.resize(1024, 720); // a viewer's first window
        AddBars(window);
    }
    if (!args.isEmpty())
    {
        auto* photo = new CPhotoWidget;
        photo->m_image = QImageReader(args.first()).read();
        if (photo->m_image.isNull()) return 1;
        window.setCentralWidget(photo);
    }
    window.show();
    if (grab >= 0) return window.grab().save(out) ? 0 : 1;
    return app.exec();
}
