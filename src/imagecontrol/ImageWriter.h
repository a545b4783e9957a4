// Writes an image file in one of the save formats, through a temporary file renamed into
// place: a failed write leaves an existing file untouched.
#pragma once

#include <QImage>
#include <QString>

enum SaveFormatCode { SaveWallpaperBmp = 0, SaveBmp = 1, SaveJpg = 2, SaveGif = 3, SavePng = 4, SaveTif = 5, SavePdf = 6 };

inline constexpr int kDefaultSaveJpegQuality = 90;

// quality: 1..100 for JPEG (clamped), ignored otherwise.
bool WriteImageFile(const QImage& image, const QString& path, int code, int quality, QString* error);
// Encodes into memory (GIF with a 256-colour palette made by giflib's quantizer).
bool EncodeImage(const QImage& image, int code, int quality, QByteArray* out, QString* error);
