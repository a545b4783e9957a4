#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Root ignores permission bits; for a test of a read-only folder this thread drops the
// capabilities that let it, and takes them back afterwards.
class CWithoutDacOverride
{
public:
    CWithoutDacOverride()
    {
        if (::geteuid() != 0) return;
        ::syscall(SYS_capget, &m_header, m_saved);
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_bDropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~CWithoutDacOverride()
    {
        if (m_bDropped) ::syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_bDropped = false;
};
