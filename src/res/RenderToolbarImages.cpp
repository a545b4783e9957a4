// vevtoolbarimages OUTDIR SVG...: draws each toolbar SVG at 16 and 32 pixels into OUTDIR as
// NAME-16.png and NAME-32.png. Run by the build, so the program reads small PNGs at its start
// instead of parsing and drawing SVGs.
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: vevtoolbarimages OUTDIR SVG...\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i)
    {
        const QString svg = QString::fromLocal8Bit(argv[i]);
        QSvgRenderer renderer(svg);
        if (!renderer.isValid())
        {
            std::fprintf(stderr, "vevtoolbarimages: %s is not a valid SVG image\n", argv[i]);
            return 1;
        }
        for (int side : {16, 32})
        {
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            const QString png = QStringLiteral("%1/%2-%3.png").arg(out, QFileInfo(svg).completeBaseName()).arg(side);
            if (!image.save(png, "PNG"))
            {
                std::fprintf(stderr, "vevtoolbarimages: %s could not be written\n", qPrintable(png));
                return 1;
            }
        }
    }
    return 0;
}
