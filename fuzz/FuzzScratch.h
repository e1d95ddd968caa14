#pragma once
// A private folder for targets whose parser reads files: created once per process, next to nothing else.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>

namespace corvanta::fuzz
{
inline const std::filesystem::path& scratchFolder()
{
    static const std::filesystem::path folder = []
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvanta-fuzz-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        return made == nullptr ? std::filesystem::temp_directory_path() : std::filesystem::path(made);
    }();
    return folder;
}

inline std::filesystem::path writeScratchFile(const char* name, const uint8_t* data, size_t size)
{
    const std::filesystem::path path = scratchFolder() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}
} // namespace corvanta::fuzz
