// Confines the calling process for decoding untrusted files: no new privileges, no file system
// (Landlock), a system call filter (seccomp) that lets through what decoding needs and kills
// the process on anything else (opening files, sockets, exec), and limits on memory and CPU.
// Applies to every thread the process starts afterwards; cannot be undone.
#pragma once

#include <QStringList>

namespace Sandbox
{
struct Policy
{
    // Drawings render text: the font folders stay readable, and files may be opened for reading
    // (Landlock keeps that to the font folders where the kernel has it).
    bool readFonts = false;
    long long addressSpaceBytes = 0; // 0: no limit
    int cpuSeconds = 0;              // 0: no limit
};

// Applies `policy` to this process. Returns a sentence for each layer that could not be put in
// place (the others still hold); empty when all are.
QStringList Enter(const Policy& policy);

// The font folders a drawing may read.
QStringList FontFolders();
} // namespace Sandbox
