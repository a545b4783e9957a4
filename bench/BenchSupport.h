// What the benchmarks share: fixtures that decode like photos, and time in milliseconds.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QStringList>

class CVevivedUdi;

// Smooth gradients with noise: encoders and decoders work as on a photo.
QImage PhotoLike(int w, int h, quint32 seed);

inline double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// A whole-process djpeg decode of `file` with `args` (a scale, say) into /dev/null; -1 when it fails.
double Djpeg(const QString& file, const QStringList& args = {});

// The control's fitted open of `file` to its first paint, best of `rounds`, each decoding anew.
double BestFittedOpenMs(CVevivedUdi& control, const QString& file, int rounds = 3);
