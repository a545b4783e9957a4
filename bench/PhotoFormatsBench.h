#pragma once

#include <QString>

// The photo formats: a 12 MP HEIC, AVIF and JPEG XL opened fitted beside the libraries' own
// command-line decoders, a raw file on screen beside its preview extraction and its full
// decode, and probing 1,000 such files beside the stat+read walk. `what` is "formats" for all,
// or "formats-open", "formats-raw", "formats-listing".
void BenchPhotoFormats(const QString& work, const QString& what);
