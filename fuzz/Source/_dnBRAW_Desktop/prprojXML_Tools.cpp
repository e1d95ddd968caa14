// Project XML as Premiere, other tools or a damaged disk may leave it, through every line pass of the
// project commands: each must end with a status whatever the lines hold, the listed paths fed back as
// their own replacements included.
#include "prprojXML_Tools.h"

#include "FuzzScratch.h"
#include "bmdProjectConversion.h"
#include "bmdProjectValues.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The passes write their progress to standard output, which would drown the fuzzer's own report.
    static FILE* const quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    const auto folder = corvanta::fuzz::scratchFolder();
    const std::wstring xml = corvanta::fuzz::writeScratchFile("project.xml", data, size).wstring();
    std::vector<std::string> paths;
    (void)getAllMediaFilepathAndReplace(xml, L"", {}, paths);
    std::vector<std::string> unused;
    TextMap table;
    for (const std::string& path : paths)
        table[path] = path;
    (void)getAllMediaFilepathAndReplace(xml, (folder / "relinked").wstring(), table, unused);
    (void)removeInfiniteTagInMedia(xml, (folder / "fixed").wstring());
    ComponentDeletionMap deletionMap;
    (void)getProjectItemsBRAWSourceSettings_from_BMDProject(xml, (folder / "values.json").wstring(),
                                                            deletionMap);
    (void)convertBMDProject(xml, (folder / "converted").wstring(), deletionMap);
    return 0;
}
