#pragma once

#include <QString>

// Metafiles opened fitted and at 100 %, and the PNG reader beside Qt's on a 24 MP file.
void BenchDecoders(const QString& work);
