#pragma once

#include <QString>

// What showing an embedded colour profile costs: the same photo opened with and without one.
void BenchColour(const QString& work, const QString& jpeg24mp);
