/*
 * Linux versions of the os functions: user profile, system root, host-simulator hooks, thread and
 * clock, CPU and cache, memory, disk, OS, and module folders. The one shared state is the
 * system-root override, guarded by g_rootMutex. Once setSystemRoot has run, systemRoot and
 * systemLibraryFolder return that root instead of asking the simulator. The simulator's hook
 * record is looked up on every call and accepted only when its version matches. Cache size falls
 * back from the C library to sysfs and then to CPUID.
 */
#include "os/System.h"

#include "host/common/host_hooks.h"
#include "os/Text.h"

#include <climits>
#include <cpuid.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fstream>
#include <link.h>
#include <mutex>
#include <sched.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace corvanta::os
{
namespace
{
std::mutex g_rootMutex;
std::wstring g_systemRoot;
// This separate flag lets an empty root passed to setSystemRoot still override the simulator and
// the "/" default.
bool g_systemRootSet = false;

std::wstring parentFolder(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    // "/usr/lib/x.so" gives "/usr/lib"; "/x" has its slash at index 0 and gives "/"; a path with
    // no slash gives empty.
    return text::utf8ToWide(path.substr(0, slash == 0 ? 1 : slash));
}
} // namespace

std::optional<std::wstring> userProfileFolder()
{
    // USERPROFILE is tried first, so it wins even when HOME is also set.
    for (const char* name : {"USERPROFILE", "HOME"})
    {
        if (const char* value = std::getenv(name))
            return text::utf8ToWide(value);
    }
    return std::nullopt;
}

namespace
{
// The record a host simulator exports; one of another version is not understood, and ignored.
const HostsimHooks* hostHooks()
{
    // RTLD_DEFAULT searches the global scope of every object already loaded, so the record is
    // found wherever the simulator defines it.
    const auto* hooks = static_cast<const HostsimHooks*>(dlsym(RTLD_DEFAULT, host::kHostsimHooksSymbol));
    return hooks != nullptr && hooks->version == host::kHostsimHooksVersion ? hooks : nullptr;
}
} // namespace

std::string hostExecutableVersion()
{
    const HostsimHooks* hooks = hostHooks();
    return hooks != nullptr && hooks->hostExecutableVersion != nullptr ? hooks->hostExecutableVersion : "";
}

std::optional<bool> simulatedWindowAnswer(int32_t hostKind, int32_t page)
{
    const HostsimHooks* hooks = hostHooks();
    if (hooks == nullptr || hooks->modalWindow == nullptr)
        return std::nullopt;
    uint8_t accepted = 0;
    // A hook that returns nonzero yields false, not nullopt: the caller then treats the window as
    // declined instead of showing it.
    return hooks->modalWindow(hooks->ctx, hostKind, page, &accepted) == 0 && accepted != 0;
}

void* simulatorEntryPoint(const char* name)
{
    if (hostHooks() == nullptr)
        return nullptr;
    void* program = dlopen(nullptr, RTLD_LAZY);
    void* symbol = program != nullptr ? dlsym(program, name) : nullptr;
    // dladdr1 with RTLD_DL_LINKMAP reports the link map of the object that defines the symbol;
    // matching the program's own map rejects definitions found in its libraries.
    link_map* programMap = nullptr;
    link_map* owner = nullptr;
    Dl_info info{};
    // The program's handle also finds the libraries it links: only the program's own definition stands in.
    if (symbol == nullptr || dlinfo(program, RTLD_DI_LINKMAP, &programMap) != 0 ||
        dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 || owner != programMap)
        return nullptr;
    return symbol;
}

std::wstring systemLibraryFolder()
{
    // A root of "/opt/sys" gives "/opt/sys/" plus the library folder plus "/"; an empty root
    // becomes "/".
    std::wstring root = systemRoot();
    if (root.empty() || root.back() != L'/')
        root += L'/';
    return root + text::utf8ToWide(CORVANTA_SYSTEM_LIBRARY_FOLDER) + L"/";
}

std::wstring systemRoot()
{
    std::lock_guard lock(g_rootMutex);
    // Once set, the override is returned even when empty, and the hook is no longer consulted.
    if (g_systemRootSet)
        return g_systemRoot;
    const HostsimHooks* hooks = hostHooks();
    // Without an override the hook's text is read again on each call; an empty hook text falls
    // through to "/".
    if (hooks != nullptr && hooks->systemRoot != nullptr && *hooks->systemRoot != '\0')
        return text::utf8ToWide(hooks->systemRoot);
    return L"/";
}

void setSystemRoot(const std::wstring& root)
{
    std::lock_guard lock(g_rootMutex);
    g_systemRoot = root;
    g_systemRootSet = true;
}

uint32_t currentThreadId()
{
    return static_cast<uint32_t>(gettid());
}

uint32_t currentProcessorNumber()
{
    const int cpu = sched_getcpu();
    // sched_getcpu returns -1 on failure, which maps to processor 0.
    return cpu < 0 ? 0 : static_cast<uint32_t>(cpu);
}

int64_t monotonicMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For 2 s and 500000000 ns the result is 2000000 + 500000 = 2500000.
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

CpuidRegisters cpuid(uint32_t leaf, uint32_t subLeaf)
{
    CpuidRegisters r;
#if defined(__x86_64__) || defined(__i386__)
    // Bit 31 of the leaf selects the basic or the extended range for the maximum query; a maximum
    // of 0 (no CPUID) or a leaf beyond it leaves all registers zero.
    const uint32_t maxLeaf = __get_cpuid_max(leaf & 0x80000000u, nullptr);
    if (maxLeaf != 0 && leaf <= maxLeaf)
        __cpuid_count(leaf, subLeaf, r.eax, r.ebx, r.ecx, r.edx);
#else
    (void)leaf;
    (void)subLeaf;
#endif
    return r;
}

uint32_t logicalProcessorCount()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 when it cannot tell, which yields 1.
    return n > 0 ? static_cast<uint32_t>(n) : 1;
}

uint64_t lastLevelCacheBytesIn(const std::string& cacheFolder)
{
    uint64_t bytes = 0;
    int highestLevel = 0;
    // The loop ends at the first indexN folder missing either file; an entry whose numbers do not
    // parse is skipped, and later indices are still read.
    for (int index = 0;; ++index)
    {
        const std::string entry = cacheFolder + "/index" + std::to_string(index) + "/";
        std::ifstream levelFile(entry + "level");
        std::ifstream sizeFile(entry + "size");
        if (!levelFile || !sizeFile)
            break;
        int level = 0;
        uint64_t size = 0;
        char unit = 0;
        if (!(levelFile >> level) || !(sizeFile >> size))
            continue;
        sizeFile >> unit;
        // "32768K" gives 32768 << 10 = 33554432 bytes; a bare number leaves unit at 0, so the
        // scale is 1.
        const uint64_t scale = unit == 'K'   ? 1ull << 10
                               : unit == 'M' ? 1ull << 20
                               : unit == 'G' ? 1ull << 30
                                             : 1;
        // A higher level always replaces the running choice, and at an equal level only a larger
        // size does. L2 256K then L3 8M gives 8388608.
        if (level > highestLevel || (level == highestLevel && size * scale > bytes))
        {
            highestLevel = level;
            bytes = size * scale;
        }
    }
    return bytes;
}

namespace
{
// CPUID's deterministic cache parameters (leaf 4 on Intel, 0x8000001D on AMD): the largest level described.
uint64_t lastLevelCacheBytesFromCpuid()
{
    // AMD's leaf is used only when the extended maximum reaches it and it describes something;
    // otherwise Intel's leaf 4 is used.
    const uint32_t vendorLeaf =
        cpuid(0x80000000u, 0).eax >= 0x8000001Du && cpuid(0x8000001Du, 0).eax != 0 ? 0x8000001Du : 4u;
    uint64_t bytes = 0;
    uint32_t highestLevel = 0;
    for (uint32_t subLeaf = 0; subLeaf < 16; ++subLeaf)
    {
        const CpuidRegisters r = cpuid(vendorLeaf, subLeaf);
        // A cache type of zero marks the end of the list.
        if ((r.eax & 0x1F) == 0)
            break;
        const uint32_t level = (r.eax >> 5) & 0x7;
        // Each field is stored minus one. For 16 ways, 1 partition, 64-byte lines and 8192 sets
        // the size is 16 × 1 × 64 × 8192 = 8 MiB.
        const uint64_t ways = ((r.ebx >> 22) & 0x3FF) + 1;
        const uint64_t partitions = ((r.ebx >> 12) & 0x3FF) + 1;
        const uint64_t lineSize = (r.ebx & 0xFFF) + 1;
        const uint64_t sets = uint64_t{r.ecx} + 1;
        // The >= lets a later subleaf at the same level replace an earlier one, unlike the sysfs
        // version, which needs a larger size.
        if (level >= highestLevel)
        {
            highestLevel = level;
            bytes = ways * partitions * lineSize * sets;
        }
    }
    return bytes;
}
} // namespace

uint64_t lastLevelCacheBytes()
{
#ifdef _SC_LEVEL3_CACHE_SIZE
    // Each level is tried from the highest down; a value of 0 or -1 (unknown) moves on to the
    // next.
    for (const int name : {_SC_LEVEL4_CACHE_SIZE, _SC_LEVEL3_CACHE_SIZE, _SC_LEVEL2_CACHE_SIZE})
    {
        const long size = sysconf(name);
        if (size > 0)
            return static_cast<uint64_t>(size);
    }
#endif
    // Only cpu0's cache folder is read.
    if (const uint64_t bytes = lastLevelCacheBytesIn("/sys/devices/system/cpu/cpu0/cache"); bytes != 0)
        return bytes;
    return lastLevelCacheBytesFromCpuid();
}

SystemInfo systemInfo()
{
    SystemInfo info;
    info.pageSize = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    info.processorCount = logicalProcessorCount();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
    {
        // The mask records only CPUs 0 to 63, while processorCount counts every online processor.
        for (int cpu = 0; cpu < 64; ++cpu)
        {
            if (CPU_ISSET(cpu, &set))
                info.activeProcessorMask |= uint64_t{1} << cpu;
        }
    }
    info.machine = osVersion().machine;
    return info;
}

std::optional<MemoryInfo> memoryInfo()
{
    struct sysinfo si
    {
    };
    // Rejecting a total of zero keeps the load division below from dividing by zero.
    if (sysinfo(&si) != 0 || si.totalram == 0)
        return std::nullopt;
    MemoryInfo info;
    info.totalPhysical = static_cast<uint64_t>(si.totalram) * si.mem_unit;
    // Page cache is not counted as available, only free and buffer memory.
    info.availablePhysical = static_cast<uint64_t>(si.freeram + si.bufferram) * si.mem_unit;
    info.totalSwap = static_cast<uint64_t>(si.totalswap) * si.mem_unit;
    info.availableSwap = static_cast<uint64_t>(si.freeswap) * si.mem_unit;
    // A total of 16 GiB with 4 GiB available gives 100 − 25 = 75.
    info.loadPercent = static_cast<uint32_t>(100 - (info.availablePhysical * 100 / info.totalPhysical));
    return info;
}

std::optional<DiskInfo> diskInfo(const std::wstring& path)
{
    struct statvfs sv
    {
    };
    if (statvfs(text::wideToUtf8(path).c_str(), &sv) != 0)
        return std::nullopt;
    // f_bavail counts the blocks available to unprivileged users, so free bytes can be fewer than
    // all free blocks.
    return DiskInfo{static_cast<uint64_t>(sv.f_blocks) * sv.f_frsize,
                    static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize};
}

OsVersion osVersion()
{
    utsname u{};
    // If uname fails, all three fields are empty.
    if (uname(&u) != 0)
        return {};
    return OsVersion{u.sysname, u.release, u.machine};
}

std::wstring moduleFolderOf(const void* addressInModule)
{
    Dl_info info{};
    if (dladdr(addressInModule, &info) == 0 || info.dli_fname == nullptr)
        return {};
    char resolved[PATH_MAX];
    // realpath resolves links, so the folder is that of the real file, not of a link to it.
    if (realpath(info.dli_fname, resolved) == nullptr)
        return {};
    return parentFolder(resolved);
}

std::wstring executableFolder()
{
    char buffer[PATH_MAX];
    // readlink writes no terminator; reading one byte less than the buffer leaves room to add it.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return {};
    buffer[n] = '\0';
    return parentFolder(buffer);
}

std::wstring systemErrorText(int error)
{
    char buffer[256];
    // The GNU form of strerror_r returns the text to use, which can be a static string rather than
    // the buffer, so its return value is converted, not the buffer.
    return text::utf8ToWide(strerror_r(error, buffer, sizeof(buffer)));
}
} // namespace corvanta::os
