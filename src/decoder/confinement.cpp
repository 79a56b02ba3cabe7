#include "decoder/confinement.h"

#include "decoder/decoder_channel.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Threads' stacks and the allocator's arenas are reserved address space the budget does not
// count.
constexpr std::uint64_t addressSpaceAllowance = 1ull << 30;
constexpr rlim_t processorSeconds = 600;

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

std::uint64_t mappedBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * std::uint64_t(::sysconf(_SC_PAGESIZE));
}

} // namespace

void keepOnlyTheChannel() {
    ::syscall(SYS_close_range, decoderChannel + 1, ~0u, 0);
}

void limitResources(std::uint64_t budget) {
    const rlimit time{processorSeconds, processorSeconds};
    ::setrlimit(RLIMIT_CPU, &time);
    // The address sanitizer reserves terabytes of shadow memory: a limit would stop it at once.
    if (sanitized())
        return;
    const rlim_t most = rlim_t(mappedBytes() + budget + addressSpaceAllowance);
    const rlimit space{most, most};
    ::setrlimit(RLIMIT_AS, &space);
}

bool allowOnlyDecoding() {
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter)
        return false;
    bool added = true;
    const auto allow = [&](int call) {
        added = added && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
    };
    for (const int call : {SCMP_SYS(read),
                           SCMP_SYS(pread64),
                           SCMP_SYS(readv),
                           SCMP_SYS(preadv),
                           SCMP_SYS(write),
                           SCMP_SYS(writev),
                           SCMP_SYS(lseek),
                           SCMP_SYS(close),
                           SCMP_SYS(fstat),
                           SCMP_SYS(newfstatat),
                           SCMP_SYS(dup),
                           SCMP_SYS(fcntl),
                           SCMP_SYS(ftruncate),
                           SCMP_SYS(memfd_create),
                           SCMP_SYS(mmap),
                           SCMP_SYS(munmap),
                           SCMP_SYS(mremap),
                           SCMP_SYS(mprotect),
                           SCMP_SYS(brk),
                           SCMP_SYS(madvise),
                           SCMP_SYS(futex),
                           SCMP_SYS(set_robust_list),
                           SCMP_SYS(rseq),
                           SCMP_SYS(sched_yield),
                           SCMP_SYS(sched_getaffinity),
                           SCMP_SYS(getpid),
                           SCMP_SYS(getppid),
                           SCMP_SYS(gettid),
                           SCMP_SYS(tgkill),
                           SCMP_SYS(rt_sigreturn),
                           SCMP_SYS(rt_sigprocmask),
                           SCMP_SYS(rt_sigaction),
                           SCMP_SYS(sigaltstack),
                           SCMP_SYS(clock_gettime),
                           SCMP_SYS(clock_getres),
                           SCMP_SYS(clock_nanosleep),
                           SCMP_SYS(nanosleep),
                           SCMP_SYS(gettimeofday),
                           SCMP_SYS(getrandom),
                           SCMP_SYS(sysinfo),
                           SCMP_SYS(getrlimit),
                           SCMP_SYS(membarrier),
                           SCMP_SYS(sendmsg),
                           SCMP_SYS(exit),
                           SCMP_SYS(exit_group)})
        allow(call);
    // The argument comparisons are written out: libseccomp's macros make C compound literals.
    const auto argument = [](unsigned index, scmp_compare compare, scmp_datum_t value,
                             scmp_datum_t other = 0) {
        return scmp_arg_cmp{index, compare, value, other};
    };
    // Threads, and nothing else clone makes; clone3 hides its flags from the filter, and the C
    // library falls back to clone when it is missing.
    added = added &&
            ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                               argument(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) == 0;
    added = added && ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    // Naming a thread; reading a limit, never setting one.
    added = added && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1,
                                        argument(0, SCMP_CMP_EQ, PR_SET_NAME)) == 0;
    added = added && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1,
                                        argument(2, SCMP_CMP_EQ, 0)) == 0;
    // The sanitizers check that memory can be read by writing it into a pipe, and name the
    // program in their reports.
    if (sanitized())
        for (const int call : {SCMP_SYS(pipe2), SCMP_SYS(readlink), SCMP_SYS(readlinkat)})
            allow(call);
    // A library that looks for a file finds none.
    for (const int call : {SCMP_SYS(open), SCMP_SYS(openat)})
        added = added && ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), call, 0) == 0;
    const bool loaded = added && ::seccomp_load(filter) == 0;
    ::seccomp_release(filter);
    return loaded;
}
