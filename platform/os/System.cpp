#include "os/System.h"

#include "os/Text.h"

#include <cpuid.h>
#include <dlfcn.h>
#include <sched.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace corvanta::os
{
namespace
{
std::mutex g_rootMutex;
std::wstring g_systemRoot;
bool g_systemRootSet = false;

std::wstring parentFolder(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return text::utf8ToWide(path.substr(0, slash == 0 ? 1 : slash));
}
} // namespace

std::wstring userProfileFolder()
{
    for (const char* name : {"USERPROFILE", "HOME"})
    {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return text::utf8ToWide(value);
    }
    return {};
}

const HostHooks* hostHooks()
{
    return static_cast<const HostHooks*>(dlsym(RTLD_DEFAULT, "hostsim_hooks"));
}

std::wstring systemRoot()
{
    std::lock_guard lock(g_rootMutex);
    if (g_systemRootSet)
        return g_systemRoot;
    const HostHooks* hooks = hostHooks();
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

uint32_t currentThreadId() { return static_cast<uint32_t>(gettid()); }

uint32_t currentProcessorNumber()
{
    const int cpu = sched_getcpu();
    return cpu < 0 ? 0 : static_cast<uint32_t>(cpu);
}

int64_t monotonicMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

uint32_t physicalCoresFrom(uint32_t logicalProcessors, uint32_t threadsPerCore)
{
    if (threadsPerCore == 0)
        threadsPerCore = 1;
    const uint32_t cores = logicalProcessors / threadsPerCore;
    return cores == 0 ? logicalProcessors : cores;
}

CpuInfo cpuInfo()
{
    CpuInfo info;
    info.logicalProcessors = static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN));
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d))
    {
        char vendor[13] = {};
        std::memcpy(vendor, &b, 4);
        std::memcpy(vendor + 4, &d, 4);
        std::memcpy(vendor + 8, &c, 4);
        info.vendor = vendor;
    }
    unsigned maxExt = __get_cpuid_max(0x80000000, nullptr);
    if (maxExt >= 0x80000004)
    {
        char brand[49] = {};
        for (unsigned leaf = 0; leaf < 3; ++leaf)
        {
            __get_cpuid(0x80000002 + leaf, &a, &b, &c, &d);
            std::memcpy(brand + leaf * 16, &a, 4);
            std::memcpy(brand + leaf * 16 + 4, &b, 4);
            std::memcpy(brand + leaf * 16 + 8, &c, 4);
            std::memcpy(brand + leaf * 16 + 12, &d, 4);
        }
        info.brand = brand;
        const auto first = info.brand.find_first_not_of(' ');
        info.brand = first == std::string::npos ? std::string() : info.brand.substr(first);
    }
    uint32_t threadsPerCore = 1;
    if (__get_cpuid(1, &a, &b, &c, &d))
    {
        info.hyperThreading = (d & (1u << 28)) != 0;
        if (d & bit_SSE2)
            info.instructionSets.emplace_back("SSE2");
        if (c & bit_SSE3)
            info.instructionSets.emplace_back("SSE3");
        if (c & bit_SSSE3)
            info.instructionSets.emplace_back("SSSE3");
        if (c & bit_SSE4_1)
            info.instructionSets.emplace_back("SSE4.1");
        if (c & bit_SSE4_2)
            info.instructionSets.emplace_back("SSE4.2");
        if (c & bit_AVX)
            info.instructionSets.emplace_back("AVX");
    }
    if (__get_cpuid_max(0, nullptr) >= 7)
    {
        __cpuid_count(7, 0, a, b, c, d);
        if (b & bit_AVX2)
            info.instructionSets.emplace_back("AVX2");
        if (b & bit_AVX512F)
            info.instructionSets.emplace_back("AVX512F");
    }
    if (__get_cpuid_max(0, nullptr) >= 0xB)
    {
        __cpuid_count(0xB, 0, a, b, c, d);
        threadsPerCore = b & 0xFFFF;
    }
    info.physicalCores = physicalCoresFrom(info.logicalProcessors, threadsPerCore);
#else
    info.physicalCores = info.logicalProcessors;
#endif
    return info;
}

std::optional<MemoryInfo> memoryInfo()
{
    struct sysinfo si{};
    if (sysinfo(&si) != 0 || si.totalram == 0)
        return std::nullopt;
    MemoryInfo info;
    info.totalBytes = static_cast<uint64_t>(si.totalram) * si.mem_unit;
    info.availableBytes = static_cast<uint64_t>(si.freeram + si.bufferram) * si.mem_unit;
    info.loadPercent = static_cast<uint32_t>(100 - (info.availableBytes * 100 / info.totalBytes));
    return info;
}

std::optional<DiskInfo> diskInfo(const std::wstring& path)
{
    struct statvfs sv{};
    if (statvfs(text::wideToUtf8(path).c_str(), &sv) != 0)
        return std::nullopt;
    return DiskInfo{static_cast<uint64_t>(sv.f_blocks) * sv.f_frsize, static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize};
}

OsVersion osVersion()
{
    utsname u{};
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
    if (realpath(info.dli_fname, resolved) == nullptr)
        return {};
    return parentFolder(resolved);
}

std::wstring executableFolder()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return {};
    buffer[n] = '\0';
    return parentFolder(buffer);
}

std::wstring systemErrorText(int error)
{
    char buffer[256];
    return text::utf8ToWide(strerror_r(error, buffer, sizeof(buffer)));
}
} // namespace corvanta::os
