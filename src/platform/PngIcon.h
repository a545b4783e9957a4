// Icons made of PNG files (resources or files on disk), each read when first drawn, by Qt's PNG
// reader alone. An icon file added by name (QIcon::addFile) is probed by every image plugin
// installed, which loads them all (SVG, TIFF, WebP and the rest) the first time it happens.
#pragma once

#include <QIcon>
#include <QStringList>

namespace PngIcon
{
// An icon of these files, one per size; every mode shares the one look. A file that cannot be
// read draws nothing.
QIcon Make(const QStringList& files);
// Reads the files ahead, from any thread; icons made of them take the images from here.
void Preload(const QStringList& files);
// One file's image, read ahead or read now by the PNG reader alone; from any thread.
QImage Read(const QString& file);
} // namespace PngIcon
