/*
 * Loads a whole ELF file into one byte buffer and answers every question from that buffer. `open`
 * checks the file size and the ELF header once. `section`, `dynamicSymbols` and `neededLibraries`
 * each rebuild the section table through `sections` and resolve names through the string table
 * that a section links to. Every read goes through `readAt` or `inFile`, which compare against the
 * buffer size by subtraction, so a huge offset cannot wrap past the end. `checkExports` then
 * filters the decoded symbols against an allow list.
 */
#include "ElfReader.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>

namespace hostsim
{
namespace
{
// Files above 2^31 bytes are refused before anything is read, so the whole file can be held in one
// buffer.
constexpr uintmax_t kMaxFileSize = uintmax_t(1) << 31;

template <typename T> bool readAt(const std::vector<uint8_t>& bytes, uint64_t offset, T& out)
{
    // Tests `offset` first and then subtracts, so `offset + sizeof(T)` is never formed and cannot
    // overflow. For example, a 100-byte buffer with an 8-byte T at offset 96 gives 100 - 96 = 4 <
    // 8, so the read is refused.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
        return false;
    // memcpy copes with any alignment of `offset` inside the buffer.
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}
} // namespace

std::optional<ElfReader> ElfReader::open(const std::filesystem::path& path, std::string& error)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxFileSize)
    {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(size);
    // A file that yields fewer bytes than `file_size` reported makes this read fail.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
    {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    Elf64_Ehdr header;
    // Only 64-bit little-endian files pass, because every later struct is copied from the buffer
    // as it is, without byte swapping.
    if (!readAt(bytes, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
    {
        error = path.string() + " is no 64-bit little-endian ELF file";
        return std::nullopt;
    }
    return ElfReader(std::move(bytes));
}

bool ElfReader::inFile(uint64_t offset, uint64_t size) const
{
    return offset <= m_bytes.size() && m_bytes.size() - offset >= size;
}

std::vector<ElfReader::SectionView> ElfReader::sections() const
{
    Elf64_Ehdr header;
    std::vector<SectionView> found;
    // A section header size other than Elf64_Shdr means the table cannot be walked with these
    // structs, so no sections are reported.
    if (!readAt(m_bytes, 0, header) || header.e_shentsize != sizeof(Elf64_Shdr))
        return found;
    for (uint16_t i = 0; i < header.e_shnum; ++i)
    {
        Elf64_Shdr s;
        // One header lying outside the file discards the whole table rather than returning a
        // partial list.
        if (!readAt(m_bytes, header.e_shoff + uint64_t(i) * sizeof(Elf64_Shdr), s))
            return {};
        // SHT_NOBITS sections own no bytes in the file, so their size is taken as 0 and later
        // `inFile` checks on them pass.
        found.push_back({s.sh_type, s.sh_link, s.sh_offset, s.sh_type == SHT_NOBITS ? 0 : s.sh_size,
                         s.sh_entsize, s.sh_name});
    }
    return found;
}

std::string ElfReader::stringAt(const SectionView& table, uint32_t offset) const
{
    // Empty when the offset lies past the table or the table itself is not inside the file.
    if (offset >= table.size || !inFile(table.offset, table.size))
        return {};
    const auto* begin = m_bytes.data() + table.offset + offset;
    const auto* end = m_bytes.data() + table.offset + table.size;
    // Stops at the first NUL or at the table end, so an unterminated string is cut at the table
    // boundary. A 10-byte table read at offset 7 with no NUL after it yields at most 3 characters.
    return std::string(begin, std::find(begin, end, uint8_t(0)));
}

std::optional<std::vector<uint8_t>> ElfReader::section(const std::string& name) const
{
    Elf64_Ehdr header;
    const auto all = sections();
    // The section-name table is found by index; an index past the table means no name can be
    // resolved.
    if (!readAt(m_bytes, 0, header) || header.e_shstrndx >= all.size())
        return std::nullopt;
    const auto& names = all[header.e_shstrndx];
    for (const auto& s : all)
    {
        if (stringAt(names, s.name) != name)
            continue;
        // The first section with a matching name decides. If its bytes lie outside the file,
        // nullopt is returned without trying later sections of the same name.
        if (!inFile(s.offset, s.size))
            return std::nullopt;
        return std::vector<uint8_t>(m_bytes.begin() + long(s.offset),
                                    m_bytes.begin() + long(s.offset + s.size));
    }
    return std::nullopt;
}

std::vector<DynamicSymbol> ElfReader::dynamicSymbols() const
{
    const auto all = sections();
    std::vector<DynamicSymbol> symbols;
    for (const auto& s : all)
    {
        // Each SHT_DYNSYM section is read with the string table it links to; sections whose link
        // or bytes are out of range are skipped.
        if (s.type != SHT_DYNSYM || s.link >= all.size() || !inFile(s.offset, s.size))
            continue;
        // Only whole entries are read. A 50-byte section with 24-byte entries yields entries at 0
        // and 24, then 48 + 24 > 50 ends the loop. The unchecked readAt cannot fail because
        // `inFile` has covered the section.
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= s.size; at += sizeof(Elf64_Sym))
        {
            Elf64_Sym sym;
            readAt(m_bytes, s.offset + at, sym);
            // Entries with no name, such as the null symbol at index 0, are dropped.
            if (sym.st_name == 0)
                continue;
            symbols.push_back({stringAt(all[s.link], sym.st_name), uint8_t(ELF64_ST_BIND(sym.st_info)),
                               uint8_t(ELF64_ST_TYPE(sym.st_info)),
                               uint8_t(ELF64_ST_VISIBILITY(sym.st_other)), sym.st_shndx != SHN_UNDEF});
        }
    }
    return symbols;
}

std::vector<std::string> ElfReader::neededLibraries() const
{
    const auto all = sections();
    std::vector<std::string> needed;
    for (const auto& s : all)
    {
        if (s.type != SHT_DYNAMIC || s.link >= all.size() || !inFile(s.offset, s.size))
            continue;
        for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= s.size; at += sizeof(Elf64_Dyn))
        {
            Elf64_Dyn entry;
            readAt(m_bytes, s.offset + at, entry);
            // DT_NULL ends the dynamic array, so entries after it are not read.
            if (entry.d_tag == DT_NULL)
                break;
            // Offsets that do not fit in 32 bits are skipped, since `stringAt` takes a 32-bit
            // offset.
            if (entry.d_tag == DT_NEEDED && entry.d_un.d_val <= UINT32_MAX)
                needed.push_back(stringAt(all[s.link], uint32_t(entry.d_un.d_val)));
        }
    }
    return needed;
}

ExportReport checkExports(const std::vector<DynamicSymbol>& symbols, const std::vector<std::string>& allowed)
{
    // Symbols every shared object defines for the loader, and the sanitizers' own registration symbols.
    static const char* const kLinkerSymbols[] = {"_init", "_fini", "_edata", "_end", "__bss_start"};
    ExportReport report;
    for (const auto& s : symbols)
    {
        // Recorded before the defined/local/allowed filters, so an undefined or allowed
        // STB_GNU_UNIQUE symbol is listed too.
        if (s.binding == STB_GNU_UNIQUE)
            report.gnuUnique.push_back(s.name);
        if (!s.defined || s.binding == STB_LOCAL || s.name.empty())
            continue;
        if (std::find(allowed.begin(), allowed.end(), s.name) != allowed.end())
            continue;
        // Names in the fixed list, and names starting with one of these sanitizer prefixes, are
        // accepted without appearing in `allowed`.
        if (std::any_of(std::begin(kLinkerSymbols), std::end(kLinkerSymbols),
                        [&](const char* n) { return s.name == n; }) ||
            s.name.starts_with("__asan") || s.name.starts_with("__odr_asan") ||
            s.name.starts_with("__ubsan") || s.name.starts_with("__tsan"))
            continue;
        // Results keep the order of `symbols`, and a name that appears twice is listed twice.
        report.unexpected.push_back(s.name);
    }
    return report;
}
} // namespace hostsim
