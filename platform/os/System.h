#pragma once
// Portable stand-ins for the Windows system calls the product makes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta::os
{
// The user profile: $USERPROFILE when set, else $HOME; none when neither is set. A variable set to an empty
// text is returned as it is, so the caller can tell an empty profile from a missing one.
std::optional<std::wstring> userProfileFolder();

// The folder standing for the Windows system drive (default "/"); fixed install paths live below it.
std::wstring systemRoot();
void setSystemRoot(const std::wstring& root);

// The folder of the system's own libraries below the system root (the Windows system folder), ending with
// "/": a system library is loaded from there by its full path, never found through a search path.
std::wstring systemLibraryFolder();

// The version of the host's program, as its version resource gives it ("22.6.0.0"); empty when it cannot be
// read (here only a host simulator tells it).
std::string hostExecutableVersion();

// A modal window answered by a host simulator in place of the real window: the simulator's answer (changed
// when the user accepted a change), or nothing in a real host, where the caller shows the window itself.
std::optional<bool> simulatedWindowAnswer(int32_t hostKind, int32_t page);

// The entry point `name` as the host simulator's own program exports it, standing in for a system library's
// entry point so that the simulator can make it fail; null in a real host, and for a name the simulator's
// program does not define itself.
void* simulatorEntryPoint(const char* name);

uint32_t currentThreadId();
uint32_t currentProcessorNumber();
// Monotonic clock in microseconds, the stand-in of the performance counter.
int64_t monotonicMicros();

struct CpuidRegisters
{
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};
// The CPUID instruction; all zero on processors without it.
CpuidRegisters cpuid(uint32_t leaf, uint32_t subLeaf);
uint32_t logicalProcessorCount();

// Bytes of the processor's last-level cache, the largest level its cores share: from the C library, else the
// kernel's cache folder, else CPUID; 0 when none of them tells.
uint64_t lastLevelCacheBytes();
// The size of the highest cache level described in a folder laid out as /sys/devices/system/cpu/cpu0/cache
// (entries index0, index1, ... holding "level" and a "size" such as "32768K"); 0 when it describes none.
uint64_t lastLevelCacheBytesIn(const std::string& cacheFolder);

struct SystemInfo
{
    uint32_t pageSize = 0;
    uint32_t processorCount = 0;
    uint64_t activeProcessorMask = 0;
    std::string machine;
};
SystemInfo systemInfo();

struct MemoryInfo
{
    uint32_t loadPercent = 0;
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
    uint64_t totalSwap = 0;
    uint64_t availableSwap = 0;
};
std::optional<MemoryInfo> memoryInfo();

struct DiskInfo
{
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
};
std::optional<DiskInfo> diskInfo(const std::wstring& path);

struct OsVersion
{
    std::string name;
    std::string release;
    std::string machine;
};
OsVersion osVersion();

// Folder of the shared object holding `addressInModule`, or of the program; empty on failure.
std::wstring moduleFolderOf(const void* addressInModule);
std::wstring executableFolder();

// Last system error as text.
std::wstring systemErrorText(int error);
} // namespace corvanta::os
