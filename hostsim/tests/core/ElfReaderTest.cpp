/*
 * Tests reading a module's sections and dynamic symbols from its ELF file, and loading that module
 * into the process. Most tests open the fixture module at HOSTSIM_FIXTURE_MODULE. The others write
 * damaged or foreign bytes into a temporary folder. Failures show as empty results from open,
 * section and symbol, with open also filling `error`.
 */
#include "core/ElfReader.h"

#include "core/LoadedModule.h"
#include "support/TempProfile.h"

#include <algorithm>
#include <elf.h>
#include <gtest/gtest.h>

namespace hostsim
{
namespace
{
TEST(ElfReader, ReadsTheNamedSectionAndTheDynamicSymbols)
{
    std::string error;
    auto elf = ElfReader::open(HOSTSIM_FIXTURE_MODULE, error);
    ASSERT_TRUE(elf) << error;

    const auto pipl = elf->section(".pipl");
    ASSERT_TRUE(pipl);
    // The ten bytes equal the array the fixture places in its .pipl section, so the section comes
    // back as raw, unchanged contents.
    EXPECT_EQ(*pipl, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A section that is absent gives an empty result, not an error.
    EXPECT_FALSE(elf->section(".no_such_section"));

    const auto symbols = elf->dynamicSymbols();
    const auto entry = std::find_if(symbols.begin(), symbols.end(),
                                    [](const DynamicSymbol& s) { return s.name == "fixture_entry"; });
    ASSERT_NE(entry, symbols.end());
    EXPECT_TRUE(entry->defined);
    EXPECT_EQ(entry->binding, STB_GLOBAL);
    EXPECT_EQ(entry->type, STT_FUNC);
}

TEST(ElfReader, ExportCheckFindsExtraExportsAndUniqueSymbols)
{
    std::string error;
    auto elf = ElfReader::open(HOSTSIM_FIXTURE_MODULE, error);
    ASSERT_TRUE(elf) << error;

    // With only fixture_entry allowed, fixture_acquire must be reported as unexpected, and the
    // inline function's local static must show up among the GNU unique symbols.
    const auto report = checkExports(elf->dynamicSymbols(), {"fixture_entry"});
    EXPECT_NE(std::find(report.unexpected.begin(), report.unexpected.end(), "fixture_acquire"),
              report.unexpected.end());
    EXPECT_FALSE(report.gnuUnique.empty());

    const auto allowed =
        checkExports(elf->dynamicSymbols(), {"fixture_entry", "fixture_acquire", "fixture_release"});
    // Once all three exported functions are allowed, anything still unexpected must be the
    // sharedCounter static, whose mangled name contains that text, so no other stray export slips
    // through.
    for (const auto& name : allowed.unexpected)
        EXPECT_NE(name.find("sharedCounter"), std::string::npos) << name;
}

TEST(ElfReader, RefusesWhatIsNoElfFile)
{
    corvanta::test::TempFolder folder;
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {{"empty", ""},
                 {"text", "not an ELF file at all"},
                 {"short_magic", "\x7f"
                                 "EL"}};
    // Each case is too short or lacks the ELF magic, including the three bytes that only begin
    // like it; open must fail and say why.
    for (const auto& c : cases)
    {
        corvanta::test::writeFile(folder.path() / c.name, c.bytes);
        std::string error;
        EXPECT_FALSE(ElfReader::open(folder.path() / c.name, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    std::string error;
    // A path that does not exist also fails to open.
    EXPECT_FALSE(ElfReader::open(folder.path() / "missing", error));
}

TEST(ElfReader, TruncatedFileGivesNoSectionsRatherThanReadingPastItsEnd)
{
    corvanta::test::TempFolder folder;
    const std::string whole = corvanta::test::readFile(HOSTSIM_FIXTURE_MODULE);
    // Keeping the first 200 bytes leaves a header that still opens, but tables lying past the cut
    // must yield nothing rather than reads beyond the file.
    corvanta::test::writeFile(folder.path() / "cut.so", whole.substr(0, 200));
    std::string error;
    auto elf = ElfReader::open(folder.path() / "cut.so", error);
    ASSERT_TRUE(elf) << error;
    EXPECT_FALSE(elf->section(".pipl"));
    EXPECT_TRUE(elf->dynamicSymbols().empty());
}

TEST(LoadedModule, LoadsByAbsolutePathOnlyAndKnowsItsImage)
{
    std::string error;
    // A relative path is refused, and the error names the reason.
    EXPECT_FALSE(LoadedModule::open("relative/module.so", error));
    EXPECT_NE(error.find("relative"), std::string::npos);

    auto module = LoadedModule::open(HOSTSIM_FIXTURE_MODULE, error);
    ASSERT_TRUE(module) << error;
    void* entry = module->symbol("fixture_entry");
    ASSERT_TRUE(entry);
    // contains tells whether an address lies in the loaded image: the module's entry does, a
    // function of the test binary does not.
    EXPECT_TRUE(module->contains(entry));
    EXPECT_FALSE(module->contains(reinterpret_cast<const void*>(&ElfReader::open)));
    // moduleOf maps an address back to the path of the module that holds it.
    EXPECT_EQ(moduleOf(entry), std::string(HOSTSIM_FIXTURE_MODULE));
    EXPECT_TRUE(LoadedModule::isResident(HOSTSIM_FIXTURE_MODULE));
}
} // namespace
} // namespace hostsim
