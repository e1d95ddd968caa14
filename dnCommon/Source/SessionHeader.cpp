/*
 * Builds the plain-text header at the top of each log: a rule line, the session time, the host
 * text, the product version and build, then the CPU, OS, memory and drive reports, closed by
 * another rule. writeSessionHeader first moves the existing log to the last-session name, then
 * assembles everything in a wide string stream, converts it to UTF-8 and writes a new file.
 * getCPUInfo reads CPUID through an injected reader, so tests can feed it fixed registers. A
 * failing section prints a placeholder or nothing, and an exception stops the header with a marker
 * line while the file is still written.
 */
#include "SessionHeader.h"

#include "ProductInfo.h"
#include "StringUtils.h"
#include "dnFileSystem.h"
#include "os/Text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace
{
const std::wstring kRule(68, L'-');
constexpr int kMaxBrandTrim = 1000;

uint32_t bits(uint32_t value, int from, int to)
{
    // Extracts bits from through to, inclusive: bits(x, 8, 15) is the second byte; the callers use
    // widths of at most 16 bits.
    return (value >> from) & ((1u << (to - from + 1)) - 1);
}

void appendRegister(std::string& out, uint32_t reg)
{
    char bytes[4];
    // memcpy copies the register in memory order, so on a little-endian machine the low byte comes
    // first, which matches how CPUID packs its vendor and brand text.
    std::memcpy(bytes, &reg, 4);
    out.append(bytes, 4);
}

// Hyper-threading rule of the legacy paths: the counts of a single-threaded part are forced to one.
void applyHyperThreadingRule(CPUInfo& info)
{
    // Without the flag, both counts become 1; with it but at most one core, logicalCores is raised
    // to at least 2.
    if (!info.hyperThreaded)
    {
        info.cores = 1;
        info.logicalCores = 1;
    }
    else if (info.cores <= 1)
    {
        info.cores = 1;
        info.logicalCores = std::max(info.logicalCores, 2);
    }
}
} // namespace

std::wstring lastSessionLogPath(const std::wstring& logFilePath)
{
    // Drops the last four characters, such as ".log": "app.log" gives "app_lastSession.log", and a
    // path shorter than four characters keeps its full text.
    const std::wstring stem =
        logFilePath.size() < 4 ? logFilePath : logFilePath.substr(0, logFilePath.size() - 4);
    return stem + L"_lastSession.log";
}

CPUInfo getCPUInfo(const CpuidReader& cpuid)
{
    CPUInfo info;
    // Leaf 0 returns the highest standard leaf in eax and the twelve vendor characters in ebx, edx
    // and ecx, in that order.
    const auto leaf0 = cpuid(0, 0);
    const uint32_t highest = leaf0.eax;
    appendRegister(info.vendor, leaf0.ebx);
    appendRegister(info.vendor, leaf0.edx);
    appendRegister(info.vendor, leaf0.ecx);
    // Reassigning from c_str() cuts the text at its first NUL byte.
    info.vendor = info.vendor.c_str();

    const auto leaf1 = cpuid(1, 0);
    info.hyperThreaded = bits(leaf1.edx, 28, 28);
    info.sse = bits(leaf1.edx, 25, 25);
    info.sse2 = bits(leaf1.edx, 26, 26);
    info.sse3 = bits(leaf1.ecx, 0, 0);
    info.sse41 = bits(leaf1.ecx, 19, 19);
    info.sse42 = bits(leaf1.ecx, 20, 20);
    info.avx = bits(leaf1.ecx, 28, 28);
    info.avx2 = bits(cpuid(7, 0).ebx, 5, 5);

    std::string upper = info.vendor;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    if (upper.find("INTEL") != std::string::npos)
    {
        // Leaf 11 sub-leaves give a level type in ecx bits 8-15 (1 for threads of a core, 2 for
        // the package) and that level's logical count in ebx; 2 threads per core and 16 logical
        // processors give 8 cores.
        if (highest >= 11)
        {
            for (uint32_t sub = 0; sub < 4; ++sub)
            {
                const auto topology = cpuid(11, sub);
                const uint32_t type = bits(topology.ecx, 8, 15);
                const int count = static_cast<int>(bits(topology.ebx, 0, 15));
                if (type == 1)
                    info.threadsPerCore = count;
                else if (type == 2)
                    info.logicalCores = count;
            }
            // A topology leaf reporting 0 threads per core would divide by zero: count one thread per core.
            info.cores = info.logicalCores / std::max(info.threadsPerCore, 1);
        }
        else
        {
            if (highest >= 1)
                info.logicalCores = static_cast<int>(bits(leaf1.ebx, 16, 23));
            if (highest >= 4)
                info.cores = static_cast<int>(((cpuid(4, 0).eax >> 26) + 1) & 0x3F);
            applyHyperThreadingRule(info);
        }
    }
    else if (upper.find("AMD") != std::string::npos)
    {
        if (highest >= 1)
            info.logicalCores = static_cast<int>(bits(leaf1.ebx, 16, 23));
        // The extended leaf is read only when leaf 0x80000000 reports it; its ecx low byte plus
        // one is the core count.
        if (cpuid(0x80000000u, 0).eax >= 0x80000008u)
            info.cores = static_cast<int>(bits(cpuid(0x80000008u, 0).ecx, 0, 7)) + 1;
        applyHyperThreadingRule(info);
    }
    else
    {
        // Any other vendor leaves cores and logicalCores at 0 and threadsPerCore at 1.
        std::fputs("Unexpected vendor id\n", stdout);
    }

    std::string brand;
    // The three leaves give sixteen brand bytes each, 48 in all, appended in register order.
    for (uint32_t leaf = 0x80000002u; leaf <= 0x80000004u; ++leaf)
    {
        const auto r = cpuid(leaf, 0);
        for (uint32_t reg : {r.eax, r.ebx, r.ecx, r.edx})
            appendRegister(brand, reg);
    }
    brand = brand.c_str(); // the padding NUL bytes of the 48-byte field are not part of the name
    // Leading spaces are removed one at a time, up to kMaxBrandTrim of them.
    for (int i = 0; i < kMaxBrandTrim && !brand.empty() && brand.front() == ' '; ++i)
        brand.erase(0, 1);
    info.brand = brand;
    return info;
}

void writeSystemInfo(std::wostream& out)
{
    const corvanta::os::SystemInfo system = corvanta::os::systemInfo();
    out << L"     - System : \n";
    out << L"         - Machine: " << corvanta::text::utf8ToWide(system.machine) << L"\n";
    out << L"         - Number of processors: " << system.processorCount << L"\n";
    out << L"         - Page size: " << system.pageSize << L"\n";
    out << L"         - Active processor mask: " << system.activeProcessorMask << L"\n";
    // CPU lines go to a separate stream first, so a failure midway writes none of them, while the
    // system lines already written stay.
    try
    {
        const CPUInfo cpu = getCPUInfo();
        std::wostringstream part;
        part << L"         - CPU vendor : " << corvanta::text::utf8ToWide(cpu.vendor) << L"\n";
        part << L"         - CPU Brand String : " << corvanta::text::utf8ToWide(cpu.brand) << L"\n";
        part << L"         - Cores number : " << cpu.cores << L"\n";
        part << L"         - Logical cores number : " << cpu.logicalCores << L"\n";
        part << L"         - Is CPU Hyper threaded : " << cpu.hyperThreaded << L"\n";
        part << L"         - SSE : " << cpu.sse << L"\n";
        part << L"         - SSE2 : " << cpu.sse2 << L"\n";
        part << L"         - SSE3 : " << cpu.sse3 << L"\n";
        part << L"         - SSE41 : " << cpu.sse41 << L"\n";
        part << L"         - SSE42 : " << cpu.sse42 << L"\n";
        part << L"         - AVX : " << cpu.avx << L"\n";
        part << L"         - AVX2 : " << cpu.avx2 << L"\n";
        out << part.str();
    }
    catch (...)
    {
        out << L"         - CPU : Impossible to get CPU INFOs\n";
    }
}

std::wstring getOSVersionText()
{
    const corvanta::os::OsVersion os = corvanta::os::osVersion();
    if (os.name.empty())
        return L"        - Unknown\n";
    return L"        - " + corvanta::text::utf8ToWide(os.name) + L" " +
           corvanta::text::utf8ToWide(os.release) + L" " + corvanta::text::utf8ToWide(os.machine) + L"\n";
}

std::wstring getMemoryText()
{
    const auto memory = corvanta::os::memoryInfo();
    if (!memory)
        return L"        - Memory information unavailable\n";
    std::wostringstream out;
    out << L"        - There is  " << memory->loadPercent << L" percent of memory in use\n";
    // Shifting right by 10 turns bytes into KB by truncation: 1536 bytes gives 1.
    out << L"        - There are  " << (memory->totalPhysical >> 10) << L" total KB of physical memory\n";
    out << L"        - There are  " << (memory->availablePhysical >> 10) << L" free  KB of physical memory\n";
    out << L"        - There are  " << (memory->totalSwap >> 10) << L" total KB of paging file\n";
    out << L"        - There are  " << (memory->availableSwap >> 10) << L" free  KB of paging file\n";
    return out.str();
}

std::wstring driveText(const std::wstring& root, uint64_t totalBytes, uint64_t freeBytes)
{
    std::wostringstream out;
    out << L"    - Drive " << root << L" has :\n";
    // 1 << 30 bytes make one GB, and the float division keeps fractions: 1610612736 bytes gives
    // 1.5.
    out << L"        - Bytes Total: " << totalBytes << L"(" << static_cast<float>(totalBytes) / (1 << 30)
        << L" GB)\n";
    out << L"        - Bytes Available: " << freeBytes << L"(" << static_cast<float>(freeBytes) / (1 << 30)
        << L" GB)\n";
    return out.str();
}

void writeDrivesInfo(std::wostream& out)
{
    std::wostringstream text;
    std::wstring home;
    std::vector<std::wstring> roots = {corvanta::os::systemRoot()};
    // The home folder is added only when its lookup succeeds and its text differs from the system
    // root, so the same root is not reported twice.
    if (!getUserHomeFolder(home).failed && home != roots.front())
        roots.push_back(home);
    for (const std::wstring& root : roots)
    {
        // A failed query prints nothing rather than the figures of the previous drive.
        if (const auto disk = corvanta::os::diskInfo(root))
            text << driveText(root, disk->totalBytes, disk->freeBytes);
    }
    out << text.str();
}

void writeSessionHeader(const std::wstring& logFilePath, const std::wstring& hostText)
{
    // Removing the old last-session file first frees the name for the move; both results are
    // ignored, so after a failed rotation the old log is still truncated by the write below.
    if (pathExists(logFilePath))
    {
        const std::wstring previous = lastSessionLogPath(logFilePath);
        (void)removeFile(previous);
        (void)moveFile(logFilePath, previous);
    }
    std::wostringstream header;
    header << kRule << L"\n";
    // An exception stops the remaining sections, but the marker line, the closing rule and the
    // file write still happen.
    try
    {
        const VersionInfo version = productVersionInfo();
        header << L"Log creation DateTime : " << getDateTimeString(0) << L"\n";
        header << L"Host and version : " << hostText << L"\n";
        header << L"Ostrevia version " << versionToWString(version) << L" - BUILD "
               << productInfo().buildNumber << L"\n";
        header << L"Architecture : " << L"Linux" << L"\n";
        header << L"Hardware informations : \n";
        writeSystemInfo(header);
        header << L"     - OS Version : \n" << getOSVersionText();
        header << L"     - Memory : \n" << getMemoryText();
        writeDrivesInfo(header);
    }
    catch (...)
    {
        header << L"!! Stopped : Error happened !!\n";
    }
    header << kRule << L"\n";
    const std::string utf8 = corvanta::text::wideToUtf8(header.str());
    // Binary write mode truncates any log left in place; if the file cannot be opened, the header
    // is dropped without a report.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(toSystemPath(logFilePath).c_str(), "wb"),
                                               &std::fclose);
    if (file)
        std::fwrite(utf8.data(), 1, utf8.size(), file.get());
}
