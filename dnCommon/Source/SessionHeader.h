#pragma once
// The header that begins each log file: the session, the product and a report of the machine.
#include "os/System.h"

#include <functional>
#include <sstream>
#include <string>

struct CPUInfo
{
    std::string vendor;
    std::string brand;
    int threadsPerCore = 1;
    int cores = 0;
    int logicalCores = 0;
    bool hyperThreaded = false;
    bool sse = false;
    bool sse2 = false;
    bool sse3 = false;
    bool sse41 = false;
    bool sse42 = false;
    bool avx = false;
    bool avx2 = false;
};

using CpuidReader = std::function<corvanta::os::CpuidRegisters(uint32_t leaf, uint32_t subLeaf)>;

// Rotates the previous log at `logFilePath` to the last-session file, then writes a fresh file with the
// header. The caller holds the logger's lock, so no line lands between the rotation and the header.
void writeSessionHeader(const std::wstring& logFilePath, const std::wstring& hostText);
std::wstring lastSessionLogPath(const std::wstring& logFilePath);

CPUInfo getCPUInfo(const CpuidReader& cpuid = corvanta::os::cpuid);
void writeSystemInfo(std::wostream& out);
std::wstring getOSVersionText();
std::wstring getMemoryText();
void writeDrivesInfo(std::wostream& out);
std::wstring driveText(const std::wstring& root, uint64_t totalBytes, uint64_t freeBytes);
