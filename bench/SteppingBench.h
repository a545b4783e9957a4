// Stepping through large photos with a held key (see SteppingBench.cpp).
#pragma once

#include <QString>

class CLumetraAppApp;
void BenchStepping(CLumetraAppApp& app, const QString& work);
// The same with a held key over HEIC, AVIF, JPEG XL (12 MP), TIFF, PNG, WebP and JPEG (24 MP):
// the GUI thread's longest stall, fitted and at 100 %.
void BenchSteppingFormats(CLumetraAppApp& app, const QString& work);
void BenchHeaderParts(const QString& work);
