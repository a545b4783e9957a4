// Packets over a local packet socket (SOCK_SEQPACKET), each with at most one descriptor.
#pragma once

#include <sys/types.h>

namespace Packets
{
// Sends `bytes` of `data` with `fd` (-1: none); false when the packet did not go whole.
bool Send(int socket, const void* data, size_t bytes, int fd = -1, bool wait = true);
// Receives one packet into `buffer`; its length, 0 when the peer closed, -1 on error. A
// descriptor that came along goes to *fd (else -1); any further ones are closed.
ssize_t Receive(int socket, void* buffer, size_t capacity, int* fd);
} // namespace Packets
