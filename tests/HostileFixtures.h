// Small hostile files, made in memory: containers that declare more than they hold and
// decompression bombs, each with the words its refusal gives. Shared by the tests and the
// benchmark that times them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct HostileFixture
{
    const char* tag;
    QString name; // file name; the extension matters only where the format has no signature
    QByteArray bytes;
    QString reason; // words of the refusal
};

QList<HostileFixture> HostileFixtures();
// Small files whose records lead the checks to the same bytes again and again, or to records
// that take no room: each fails at once with its reason.
QList<HostileFixture> SlowWalkFixtures();
// The file from the report: a 16x16 PNG header, then a text chunk declaring 2 GiB, 71 bytes.
QByteArray PngDeclaring2GiB();

// Files whose header reads well and whose pixels then fail to decode: a PNG whose compressed
// pixels are damaged, a PNG whose pixel data stops short, a JPEG without its quantisation tables.
QList<HostileFixture> UndecodableFixtures();
