// Project files as Premiere, other tools or a damaged disk may leave them (gzip members, zlib streams, bytes
// after them): unpacking must end with a status whatever the bytes hold, and a text it accepts must come
// back the same after packing and unpacking it again.
#include "prprojXMLConverter.h"

#include "FuzzScratch.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
std::string contentOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto folder = corvanta::fuzz::scratchFolder();
    const std::wstring project = corvanta::fuzz::writeScratchFile("project.prproj", data, size).wstring();
    const std::wstring xml = (folder / "project.xml").wstring();
    const std::wstring packed = (folder / "packed.prproj").wstring();
    const std::wstring again = (folder / "again.xml").wstring();
    std::filesystem::remove(folder / "project.xml");
    if (convertPrprojToXML(project, xml).failed)
        return 0;
    if (convertXMLToPrproj(xml, packed).failed || convertPrprojToXML(packed, again).failed ||
        contentOf(folder / "project.xml") != contentOf(folder / "again.xml"))
        std::abort();
    return 0;
}
