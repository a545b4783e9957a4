#pragma once

#include <QString>

// Image Information of a 24 MP camera JPEG: the read of its fields beside a fitted open of
// the same file, both as the program does them.
void BenchInfo(const QString& work, const QString& jpeg24mp);
