// vevqtdecode FILE [WIDTH HEIGHT]: decodes FILE with Qt's own reader, whole, or fitted into
// WIDTH x HEIGHT (the reader's scaled decode), and exits 0 when it did. The peer that opening
// a file in the program is measured against, as a whole process.
#include <QImageReader>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4)
    {
        std::fputs("usage: vevqtdecode FILE [WIDTH HEIGHT]\n", stderr);
        return 2;
    }
    QImageReader::setAllocationLimit(0);
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    reader.setAutoTransform(true);
    if (argc == 4)
    {
        const QSize box(std::atoi(argv[2]), std::atoi(argv[3]));
        reader.setScaledSize(reader.size().scaled(box, Qt::KeepAspectRatio));
    }
    const QImage image = reader.read();
    if (image.isNull())
    {
        std::fprintf(stderr, "%s\n", qPrintable(reader.errorString()));
        return 1;
    }
    return 0;
}
