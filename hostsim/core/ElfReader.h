#pragma once
// Reads a plug-in file as the host's loader sees it: one named section (the PiPL), the dynamic symbol table
// (what the plug-in exports) and the libraries it needs loaded with it. The file is outside input, so every
// offset is checked.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hostsim
{
struct DynamicSymbol
{
    std::string name;
    uint8_t binding = 0; // STB_LOCAL, STB_GLOBAL, STB_WEAK, STB_GNU_UNIQUE
    uint8_t type = 0;    // STT_FUNC, STT_OBJECT, ...
    uint8_t visibility = 0;
    bool defined = false; // false for an import
};

class ElfReader
{
public:
    // nullopt with `error` set when the file cannot be read or is no 64-bit little-endian ELF file.
    static std::optional<ElfReader> open(const std::filesystem::path& path, std::string& error);

    // The bytes of the named section; nullopt when there is none.
    std::optional<std::vector<uint8_t>> section(const std::string& name) const;
    std::vector<DynamicSymbol> dynamicSymbols() const;
    // The libraries the system loader must load with the file (its DT_NEEDED entries).
    std::vector<std::string> neededLibraries() const;

private:
    explicit ElfReader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    struct SectionView
    {
        uint32_t type;
        uint32_t link;
        uint64_t offset;
        uint64_t size;
        uint64_t entrySize;
        uint32_t name;
    };
    std::vector<SectionView> sections() const;
    bool inFile(uint64_t offset, uint64_t size) const;
    std::string stringAt(const SectionView& table, uint32_t offset) const;

    std::vector<uint8_t> m_bytes;
};

// Defined symbols that a plug-in exports beyond `allowed`, and every STB_GNU_UNIQUE symbol, which would share
// a global between all the plug-ins of a process.
struct ExportReport
{
    std::vector<std::string> unexpected;
    std::vector<std::string> gnuUnique;
};
ExportReport checkExports(const std::vector<DynamicSymbol>& symbols, const std::vector<std::string>& allowed);
} // namespace hostsim
