// vevbareqt [PHOTO] [--grab OUT.png]: an empty QMainWindow and nothing else, the floor Qt itself
// sets for a window on screen; with PHOTO the window shows it fitted (read by Qt's own reader in
// this process before the window is shown), the floor for a Qt program painting a photo. With
// --grab it paints the window once into OUT.png and ends.
#include <QApplication>
#include <QImageReader>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>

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
