// What each effect file carries, read as the system loader reads it. Neither needs the OpenCL loader when it
// is loaded: on a machine without one the system would refuse the file (the layer-settings effect opens
// OpenCL itself once a host offers an OpenCL device). Only the layer-settings effect carries the render path
// and its kernels.
#include "core/ElfReader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <string>

namespace
{
struct EffectFile
{
    const char* file;
    bool carriesRenderPath;
};
void PrintTo(const EffectFile& f, std::ostream* os)
{
    *os << f.file;
}

std::string bytesOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class EffectFiles : public ::testing::TestWithParam<EffectFile>
{
};

TEST_P(EffectFiles, NeedNoOpenCLLoaderAndCarryTheRenderPathOnlyWhereItRenders)
{
    const std::filesystem::path path = std::filesystem::path(CORVANTA_PLUGIN_DIR) / GetParam().file;
    std::string error;
    const auto elf = hostsim::ElfReader::open(path, error);
    ASSERT_TRUE(elf) << error;
    const auto needed = elf->neededLibraries();
    ASSERT_FALSE(needed.empty()); // the C library at least: the table was read
    for (const std::string& library : needed)
        EXPECT_EQ(library.find("OpenCL"), std::string::npos) << library;
    // The kernels' names travel in the OpenCL program text and in the CUDA registration.
    const std::string bytes = bytesOf(path);
    for (const char* kernel : {"kLayerSettings_Process_CUDA", "kDisplayOneColorImage_GPU"})
        EXPECT_EQ(bytes.find(kernel) != std::string::npos, GetParam().carriesRenderPath) << kernel;
}

INSTANTIATE_TEST_SUITE_P(BothEffects, EffectFiles,
                         ::testing::Values(EffectFile{"Corvanta_Layer_Settings.aex", true},
                                           EffectFile{"Corvanta_Source_Settings.aex", false}),
                         [](const auto& info)
                         { return info.index == 0 ? "LayerSettings" : "SourceSettings"; });
} // namespace
