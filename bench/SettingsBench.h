#pragma once

#include <QString>

// Start-up (`--screenshot` of one image) with settings files of 10,000 and 30,000 values and
// of 16 MiB, beside start-up with an empty one.
void BenchSettingsStartup(const QString& work);
