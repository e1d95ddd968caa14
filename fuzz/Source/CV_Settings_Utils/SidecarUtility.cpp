// Sidecar files as users and other applications leave them: read, merged and written back. A second read
// and write of our own output must change nothing.
#include "SidecarUtility.h"

#include "FuzzScratch.h"

#include <cstdlib>

namespace
{
// Our own output always reads back; anything else is a finding.
SharedPrefs readBack(const std::wstring& path)
{
    SharedPrefs prefs;
    if (readSidecarFile(path, prefs) != kSidecarRead)
        std::abort();
    return prefs;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring path = corvanta::fuzz::writeScratchFile("clip.sidecar", data, size).wstring();
    SharedPrefs prefs;
    if (readSidecarFile(path, prefs) != kSidecarRead)
        return 0;
    if (writeSidecarFromPrefs(path, prefs) != kSidecarWritten)
        return 0;
    const SharedPrefs first = readBack(path);
    if (writeSidecarFromPrefs(path, first) != kSidecarWritten)
        std::abort();
    if (sharedPrefsToString(readBack(path)) != sharedPrefsToString(first))
        std::abort();
    return 0;
}
