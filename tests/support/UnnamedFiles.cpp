/*
 * Installs a seccomp filter on the calling process that makes open and openat fail with EOPNOTSUPP
 * when their flags carry O_TMPFILE's own bit. It also recognises the names the product gives its
 * temporary files. A seccomp filter is inherited across fork and exec and cannot be removed, so
 * the refusal lasts for the rest of the process.
 */
#include "UnnamedFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace corvanta::test
{
namespace
{
#if defined(__x86_64__)
constexpr uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "no system call filter for this architecture"
#endif
#ifdef __NR_open
// On an architecture without open, UINT32_MAX matches no call number, so only openat is checked.
constexpr uint32_t kOpen = __NR_open;
#else
// This architecture opens files through openat only.
constexpr uint32_t kOpen = UINT32_MAX;
#endif
// O_TMPFILE includes O_DIRECTORY; only its own bit tells it from opening a folder.
constexpr uint32_t kUnnamedFileFlag = O_TMPFILE & ~O_DIRECTORY;

// Gives the byte offset of argument index in seccomp_data. A 32-bit load there reads the first
// half of the 64-bit slot, which holds the flags on little-endian machines.
constexpr uint32_t argumentLowWord(int index)
{
    return static_cast<uint32_t>(offsetof(seccomp_data, args) +
                                 sizeof(uint64_t) * static_cast<size_t>(index));
}
} // namespace

bool refuseUnnamedFiles()
{
    // The filter allows any call from another architecture, because call numbers differ between
    // architectures. For openat it loads the third argument and jumps four ahead to the refusal if
    // the bit is set, otherwise three ahead to allow. Any other call is compared with open and
    // checked the same way on its second argument, and everything else falls through to allow.
    const uint32_t refuse = SECCOMP_RET_ERRNO | static_cast<uint32_t>(EOPNOTSUPP);
    // The flags are the third argument of openat and the second of open; the jumps count instructions.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentLowWord(2)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedFileFlag, 4, 3),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kOpen, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentLowWord(1)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedFileFlag, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, refuse),
    };
    const sock_fprog filter = {static_cast<unsigned short>(std::size(program)), program};
    // PR_SET_NO_NEW_PRIVS must succeed first, because without it an unprivileged process may not
    // install a filter.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

bool isProductTemporaryName(const std::string& name)
{
    const std::string prefix = ".cv";
    const std::string suffix = ".corvanta-part";
    constexpr size_t kDigits = 8;
    // For example, ".cv0123abcd.corvanta-part" has 3 + 8 + 14 = 25 characters. Uppercase hex
    // digits are rejected.
    if (name.size() != prefix.size() + kDigits + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
        return false;
    const auto digits = name.begin() + static_cast<std::ptrdiff_t>(prefix.size());
    return std::all_of(digits, digits + kDigits,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
} // namespace corvanta::test
