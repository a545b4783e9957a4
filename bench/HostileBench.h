#pragma once

#include <QString>

class CLumetraAppApp;

// Hostile files: time and peak memory of failing on each, in process and through --status.
void BenchHostile(const QString& work);
// The opener's extra cost on valid large files, as a share of opening and decoding them.
void BenchCheckCost(const QString& work, const QString& jpeg24mp);
// A folder of 10,000 broken images: listing it, and stepping through all of them.
void BenchBrokenFolder(CLumetraAppApp& app, const QString& work);
