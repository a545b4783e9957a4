// vevbareqt [--grab OUT.png]: an empty QMainWindow and nothing else, the floor Qt itself sets
// for a window on screen. With --grab it paints the window once into OUT.png and ends.
#include <QApplication>
#include <QMainWindow>
#include <QPixmap>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(800, 600);
    const QStringList args = app.arguments();
    const int grab = int(args.indexOf(QStringLiteral("--grab")));
    if (grab > 0 && grab + 1 < args.size())
    {
        window.show();
        return window.grab().save(args[grab + 1]) ? 0 : 1;
    }
    window.show();
    return app.exec();
}
