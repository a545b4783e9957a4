/*
 * Confines the calling process in layers that Enter applies in order: the no-new-privileges flag,
 * resource limits, a Landlock ruleset, then a seccomp BPF filter built with CFilter. The Landlock
 * ruleset handles every file right the kernel knows and grants read access only beneath the font
 * folders. A layer that fails adds a sentence to the list Enter returns, and the remaining layers
 * are still applied. The flag comes first because the kernel refuses an unprivileged seccomp
 * filter or Landlock restriction without it. Landlock comes before seccomp because the filter does
 * not let the Landlock system calls through.
 */
#include "platform/Sandbox.h"

#include <QDir>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace
{
// Landlock, spelled out here: the system's headers may predate the rights the kernel knows.
constexpr long kLandlockCreate = 444, kLandlockAddRule = 445, kLandlockRestrict = 446;
// Passed as flags with a null ruleset, landlock_create_ruleset returns the highest Landlock ABI
// the kernel supports instead of creating a ruleset.
constexpr unsigned kLandlockVersion = 1u << 0; // LANDLOCK_CREATE_RULESET_VERSION
// Rights granted beneath each font folder: reading files and listing folders. Every other handled
// right stays denied there.
constexpr unsigned long long kFsReadFile = 1ull << 2, kFsReadDir = 1ull << 3;
// Mirrors the kernel's ruleset attribute; the size passed at creation tells the kernel how many of
// these fields to read.
struct LandlockRuleset
{
    unsigned long long fs = 0, net = 0, scoped = 0;
};
// Packed to match the kernel's path-beneath layout, which has no padding between the 8-byte rights
// and the 4-byte descriptor.
struct __attribute__((packed)) LandlockPathBeneath
{
    unsigned long long allowed = 0;
    int parentFd = -1;
};

// Handled rights are denied unless a rule grants them, so the set grows with the ABI to deny the
// newer rights too; a right the kernel does not know would make ruleset creation fail.
unsigned long long FsRights(int abi)
{
    // Bits 0 through 12: the thirteen file rights of ABI 1.
    unsigned long long rights = (1ull << 13) - 1; // execute .. make symlink
    if (abi >= 2) rights |= 1ull << 13;           // refer
    if (abi >= 3) rights |= 1ull << 14;           // truncate
    if (abi >= 5) rights |= 1ull << 15;           // ioctl on devices
    return rights;
}

QString EnterLandlock(const Sandbox::Policy& policy)
{
    const long abi = ::syscall(kLandlockCreate, nullptr, 0, kLandlockVersion);
    // A failure returns -1 with errno set, which the message reports; the seccomp layer is still
    // applied afterwards.
    if (abi < 1)
        return QStringLiteral("Landlock is not available (%1): the decoders' file access is limited by the system call filter alone.")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    LandlockRuleset ruleset;
    ruleset.fs = FsRights(int(abi));
    if (abi >= 4) ruleset.net = 3;    // bind and connect TCP
    if (abi >= 6) ruleset.scoped = 3; // abstract Unix sockets and signals outside the worker
    // The size covers only the fields this ABI understands, at 8 bytes each: fs alone gives 8, fs
    // and net give 16, all three give 24.
    const size_t size = abi >= 6 ? 24 : (abi >= 4 ? 16 : 8);
    const int fd = int(::syscall(kLandlockCreate, &ruleset, size, 0));
    if (fd < 0) return QStringLiteral("Landlock could not be set up: %1.").arg(QString::fromLocal8Bit(std::strerror(errno)));
    // With readFonts off no rule is added, so every handled file right is denied everywhere.
    if (policy.readFonts)
        for (const QString& folder : Sandbox::FontFolders())
        {
            LandlockPathBeneath rule;
            rule.allowed = kFsReadFile | kFsReadDir;
            // O_PATH opens the folder only as an anchor for the rule, without reading it; folders
            // that do not exist are skipped.
            rule.parentFd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_CLOEXEC);
            if (rule.parentFd < 0) continue;
            ::syscall(kLandlockAddRule, fd, 1 /* path beneath */, &rule, 0);
            ::close(rule.parentFd);
        }
    const long done = ::syscall(kLandlockRestrict, fd, 0);
    // errno is saved before close so the message reports the restrict call's error, not one from
    // close.
    const int why = errno;
    ::close(fd);
    if (done != 0) return QStringLiteral("Landlock could not be applied: %1.").arg(QString::fromLocal8Bit(std::strerror(why)));
    return QString();
}

#if defined(__x86_64__)
// The only architecture the filter accepts; the system call numbers below mean something only for
// it.
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
// Zero makes EnterSeccomp skip the filter and report that instead.
constexpr unsigned kArch = 0;
#endif

// Builds a classic BPF program one instruction at a time. Each rule compares the system call
// number held in the accumulator and falls through to the next rule on a mismatch, so rules are
// tried in the order they are added and the final Return catches whatever none matched.
class CFilter
{
  public:
    void Stmt(unsigned short code, unsigned k) { m_code.push_back(BPF_STMT(code, k)); }
    void Jump(unsigned short code, unsigned k, unsigned char yes, unsigned char no) { m_code.push_back(BPF_JUMP(code, k, yes, no)); }
    void Return(unsigned action) { Stmt(BPF_RET | BPF_K, action); }
    // seccomp_data holds six 64-bit arguments; a word load at an argument's offset reads its low
    // 32 bits on the little-endian targets built here.
    void LoadArg(int index) { Stmt(BPF_LD | BPF_W | BPF_ABS, unsigned(offsetof(seccomp_data, args) + 8 * index)); }
    // The system call `nr` gets `action`.
    void Always(long nr, unsigned action)
    {
        // On a match, fall into the next instruction, the Return; otherwise skip that one
        // instruction.
        Jump(BPF_JMP | BPF_JEQ | BPF_K, unsigned(nr), 0, 1);
        Return(action);
    }
    void Allow(std::initializer_list<long> nrs)
    {
        for (const long nr : nrs) Always(nr, SECCOMP_RET_ALLOW);
    }
    // `nr` is allowed when the bits `mask` of its argument `arg` are all clear (`clear`) or
    // any is set (!clear); else the process is killed.
    void AllowIfBits(long nr, int arg, unsigned mask, bool clear)
    {
        // A different number skips the four instructions that follow, leaving the accumulator
        // holding the number for later rules. On a match the argument load overwrites it, but both
        // paths then return.
        Jump(BPF_JMP | BPF_JEQ | BPF_K, unsigned(nr), 0, 4);
        LoadArg(arg);
        // JSET tests accumulator & mask. For example, mmap with prot PROT_READ|PROT_EXEC has the
        // bit set and jumps to the first Return, which kills the process when clear is true.
        Jump(BPF_JMP | BPF_JSET | BPF_K, mask, 0, 1);
        Return(clear ? SECCOMP_RET_KILL_PROCESS : SECCOMP_RET_ALLOW);
        Return(clear ? SECCOMP_RET_ALLOW : SECCOMP_RET_KILL_PROCESS);
    }
    // `nr` is allowed when its argument `arg` equals `value`; else `otherwise`.
    void AllowIfEqual(long nr, int arg, unsigned value, unsigned otherwise)
    {
        // Same layout as AllowIfBits: a different number skips the load, the compare and both
        // returns.
        Jump(BPF_JMP | BPF_JEQ | BPF_K, unsigned(nr), 0, 4);
        LoadArg(arg);
        Jump(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1);
        Return(SECCOMP_RET_ALLOW);
        Return(otherwise);
    }
    std::vector<sock_filter> m_code;
};

QString EnterSeccomp(const Sandbox::Policy& policy)
{
    if (kArch == 0) return QStringLiteral("The system call filter is not built for this processor.");
    CFilter f;
    // The architecture is checked first, so a number from another ABI never matches a rule meant
    // for this one.
    f.Stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    f.Jump(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0);
    f.Return(SECCOMP_RET_KILL_PROCESS);
    f.Stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
#if defined(__x86_64__)
    // x32 numbers carry bit 30 and share the x86_64 architecture value, so without this check they
    // could match the rules below under another meaning.
    f.Jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1); // the x32 calls
    f.Return(SECCOMP_RET_KILL_PROCESS);
#endif
    // Reading the given file, replying, memory, threads (and their event queues), time and exit.
    f.Allow({SYS_read, SYS_readv, SYS_pread64, SYS_preadv, SYS_preadv2, SYS_write, SYS_writev, SYS_lseek, SYS_close,
             SYS_fstat, SYS_newfstatat, SYS_statx, SYS_fstatfs, SYS_ppoll, SYS_recvmsg, SYS_recvfrom, SYS_sendmsg, SYS_sendto,
             SYS_dup, SYS_dup3, SYS_fcntl, SYS_memfd_create, SYS_ftruncate, SYS_fallocate, SYS_brk, SYS_munmap, SYS_mremap,
             SYS_madvise, SYS_mincore, SYS_futex, SYS_set_robust_list, SYS_get_robust_list, SYS_rseq, SYS_set_tid_address,
             SYS_sched_yield, SYS_sched_getaffinity, SYS_sched_getparam, SYS_sched_getscheduler, SYS_getpriority,
             SYS_nanosleep, SYS_clock_nanosleep, SYS_clock_gettime, SYS_clock_getres, SYS_gettimeofday, SYS_getpid,
             SYS_gettid, SYS_getppid, SYS_getuid, SYS_geteuid, SYS_getgid, SYS_getegid, SYS_getresuid, SYS_getresgid,
             SYS_getrandom, SYS_getrusage, SYS_rt_sigaction, SYS_rt_sigprocmask, SYS_rt_sigreturn, SYS_sigaltstack,
             SYS_restart_syscall, SYS_exit, SYS_exit_group, SYS_uname, SYS_sysinfo, SYS_membarrier, SYS_getcwd, SYS_tkill,
             SYS_eventfd2});
#if defined(__x86_64__)
    f.Allow({SYS_poll, SYS_time, SYS_getrlimit, SYS_dup2});
#endif
#if defined(__SANITIZE_ADDRESS__)
    f.Allow({SYS_pipe2}); // AddressSanitizer probes memory through a pipe
#endif
    // Code is never made executable after the start.
    f.AllowIfBits(SYS_mmap, 2, PROT_EXEC, true);
    f.AllowIfBits(SYS_mprotect, 2, PROT_EXEC, true);
    // Threads, never processes; clone3 hides its flags, so the C library falls back to clone.
    f.AllowIfBits(SYS_clone, 0, CLONE_THREAD, false);
    f.Always(SYS_clone3, SECCOMP_RET_ERRNO | ENOSYS);
    // Signals to this process only (abort raises one); limits read, never raised.
    const unsigned self = unsigned(::getpid());
    // The pid is read before the filter is installed; a tgkill or kill aimed anywhere else kills
    // the process.
    f.AllowIfEqual(SYS_tgkill, 0, self, SECCOMP_RET_KILL_PROCESS);
    f.AllowIfEqual(SYS_kill, 0, self, SECCOMP_RET_KILL_PROCESS);
    // Argument 2 is the new-limit pointer: null means a read and is allowed, while any attempt to
    // set a limit gets EPERM, so the limits Enter set stay in place.
    f.AllowIfEqual(SYS_prlimit64, 2, 0, SECCOMP_RET_ERRNO | EPERM);
    // Only naming a thread is allowed; every other prctl option gets EINVAL.
    f.AllowIfEqual(SYS_prctl, 0, PR_SET_NAME, SECCOMP_RET_ERRNO | EINVAL);
    // Asked by libraries in passing; refused without harm.
    f.Always(SYS_ioctl, SECCOMP_RET_ERRNO | ENOTTY);
    f.Always(SYS_sched_setaffinity, SECCOMP_RET_ERRNO | EPERM);
    f.Always(SYS_setpriority, SECCOMP_RET_ERRNO | EPERM);
    if (policy.readFonts)
    {
        // Font files opened for reading (Landlock keeps it to the font folders).
        constexpr unsigned kWriting = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_TMPFILE;
        // Any bit of kWriting in the flags kills the process; only the low 32 bits of the flags
        // are tested.
        f.AllowIfBits(SYS_openat, 2, kWriting, true);
        f.Allow({SYS_getdents64, SYS_readlinkat, SYS_faccessat, SYS_faccessat2});
#if defined(__x86_64__)
        // The older open takes its flags as argument 1 instead of 2.
        f.AllowIfBits(SYS_open, 1, kWriting, true);
        f.Allow({SYS_stat, SYS_lstat, SYS_readlink, SYS_access});
#endif
    }
    // Anything else (opening files, sockets, exec, ...) ends the process.
    f.Return(SECCOMP_RET_KILL_PROCESS);

    // The program points into m_code, which stays alive until the seccomp call returns; the kernel
    // keeps its own copy.
    sock_fprog program{static_cast<unsigned short>(f.m_code.size()), f.m_code.data()};
    // TSYNC applies the filter to every thread the process already has as well as to later ones;
    // without it only the calling thread would be filtered.
    if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) != 0)
        return QStringLiteral("The system call filter could not be installed: %1.").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
}

// Lowers the soft and hard limits to value, capped at the current hard limit, which an
// unprivileged process cannot raise. For CPU the hard limit sits five seconds above the soft one:
// value 30 gives soft 30 and hard 35, so the process first gets SIGXCPU and is killed only if it
// keeps running.
void Limit(int resource, rlim_t value)
{
    rlimit now{};
    // If the current limits cannot be read, the resource is left as it is.
    if (::getrlimit(resource, &now) != 0) return;
    if (now.rlim_max != RLIM_INFINITY && now.rlim_max < value) value = now.rlim_max;
    rlimit want{value, resource == RLIMIT_CPU ? value + 5 : value};
    // Needed when value was capped to the hard limit, because value + 5 would then exceed it.
    if (now.rlim_max != RLIM_INFINITY && want.rlim_max > now.rlim_max) want.rlim_max = now.rlim_max;
    ::setrlimit(resource, &want);
}
} // namespace

namespace Sandbox
{
// Fixed system font and fontconfig folders plus the per-user ones under the home folder;
// EnterLandlock skips any that cannot be opened.
QStringList FontFolders()
{
    QStringList out = {QStringLiteral("/usr/share/fonts"), QStringLiteral("/usr/local/share/fonts"),
                       QStringLiteral("/etc/fonts"), QStringLiteral("/var/cache/fontconfig"),
                       QStringLiteral("/usr/share/libwmf")};
    const QString home = QDir::homePath();
    out << home + QStringLiteral("/.fonts") << home + QStringLiteral("/.local/share/fonts")
        << home + QStringLiteral("/.cache/fontconfig");
    return out;
}

QStringList Enter(const Policy& policy)
{
    QStringList missing;
    // A failure here is reported, and the later layers are still tried.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        missing << QStringLiteral("The no-new-privileges flag could not be set: %1.").arg(QString::fromLocal8Bit(std::strerror(errno)));
    // A core size of 0 keeps a crashing decoder from writing its memory to disk.
    Limit(RLIMIT_CORE, 0);
    if (policy.addressSpaceBytes > 0) Limit(RLIMIT_AS, rlim_t(policy.addressSpaceBytes));
    if (policy.cpuSeconds > 0) Limit(RLIMIT_CPU, rlim_t(policy.cpuSeconds));
    if (const QString why = EnterLandlock(policy); !why.isEmpty()) missing << why;
    if (const QString why = EnterSeccomp(policy); !why.isEmpty()) missing << why;
    return missing;
}
} // namespace Sandbox
