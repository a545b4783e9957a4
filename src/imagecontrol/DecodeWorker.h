// The decoder processes. A zygote, forked from the program while it still has one thread,
// forks one decoder for each the window's process asks for and tells it how each one ended.
// A decoder takes the image file's descriptor (never a name), loads the reader its first file
// needs, confines itself (see Sandbox) and then decodes what it is asked, replying with pixels in
// sealed shared memory.
#pragma once

#include <sys/types.h>

namespace DecodeWorker
{
// What the zygote says on its channel.
struct ZygoteNote
{
    enum Kind : int { Spawned = 1, Ended = 2 } kind = Spawned;
    pid_t pid = 0;
    int status = 0; // as waitpid gives it (Ended)
};
// Asks the zygote for a decoder: the reply is a Spawned note with the decoder's socket.
inline constexpr char kSpawn = 'S';

[[noreturn]] void RunZygote(int channel);
} // namespace DecodeWorker
