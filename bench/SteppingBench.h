// Stepping through large photos with a held key (see SteppingBench.cpp).
#pragma once

#include <QString>

class CLumetraAppApp;
void BenchStepping(CLumetraAppApp& app, const QString& work);
