/*
 * Sends and receives single packets on a local socket, with an optional file descriptor passed as
 * SCM_RIGHTS ancillary data. Both functions retry on EINTR. Receive keeps the first descriptor it
 * is given and closes every other one, so none is left open unseen.
 */
#include "platform/Packets.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace Packets
{
bool Send(int socket, const void* data, size_t bytes, int fd, bool wait)
{
    iovec io{const_cast<void*>(data), bytes};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0)
    {
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    }
    for (;;)
    {
        // MSG_NOSIGNAL makes a closed peer yield an error instead of SIGPIPE; without wait, a full
        // socket fails at once instead of blocking.
        const ssize_t n = ::sendmsg(socket, &msg, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
        if (n < 0 && errno == EINTR) continue;
        return n == ssize_t(bytes);
    }
}

ssize_t Receive(int socket, void* buffer, size_t capacity, int* fd)
{
    *fd = -1;
    iovec io{buffer, capacity};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    // Room for four descriptors: extras up to that count are received and then closed, and more
    // than fit set MSG_CTRUNC, which drops the whole packet below.
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    ssize_t n;
    // MSG_CMSG_CLOEXEC marks received descriptors close-on-exec from the moment they arrive.
    do n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
    {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i)
        {
            int got;
            std::memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            if (*fd < 0) *fd = got;
            else ::close(got);
        }
    }
    // A packet cut short is no packet.
    if (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC))
    {
        if (*fd >= 0) ::close(*fd), *fd = -1;
        return -1;
    }
    return n;
}
} // namespace Packets
