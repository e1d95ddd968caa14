// The prefs block: its size and defaults at imGetPrefs8, and its negotiation at imGetInfo8.
#include "ImporterTestSupport.h"

#include <cstring>

namespace corvanta::test
{
namespace
{
using hostsim::ImporterHost;

// Builds a stored prefs block of `size` zero bytes. The version goes into bytes 0 and 1 in the
// machine's byte order, and the NewPrefs flag goes into byte 2. A field the size cannot hold is
// left out, so prefsBlock(0, 0, 0) is an empty vector and prefsBlock(3, 7, 1) holds only the
// version and the flag.
std::vector<uint8_t> prefsBlock(size_t size, uint16_t version, uint8_t newPrefs)
{
    std::vector<uint8_t> block(size, 0);
    if (size >= 2)
        std::memcpy(block.data(), &version, 2);
    if (size >= 3)
        block[2] = newPrefs;
    return block;
}

TEST_F(ImporterTest, PrefsRequestNeverWritesPastAShortBlock)
{
    ImporterHost& host = makeHost();
    ASSERT_EQ(host.start(), imNoErr);
    // Sizes 3 and 539 are short of the 540-byte block, and 540 is exactly its size. Only at 540
    // may the importer write its defaults.
    for (const int32_t size : {3, 539, 540})
    {
        auto* block = static_cast<uint8_t*>(host.heap().newPtr(size_t(size), "host"));
        // Filling the block with 0xAB lets any write show. A version of 0xABAB means bytes 0 and 1
        // were left alone.
        std::memset(block, 0xAB, size_t(size));
        imGetPrefsRec prefs{block, size, 0};
        EXPECT_EQ(host.call(imGetPrefs8, 0, reinterpret_cast<intptr_t>(&prefs)), imNoErr);
        uint16_t version = 0;
        std::memcpy(&version, block, 2);
        EXPECT_EQ(version, size == 540 ? 7 : 0xABAB) << size;
        host.heap().disposePtr(block);
    }
}

// One starting state for the host's prefs: the mode and bytes the host holds before askPrefs.
// `kept` says whether the block after imGetInfo8 is still the one askPrefs produced.
struct NegotiationCase
{
    const char* name;
    hostsim::PrefsMode mode;
    std::vector<uint8_t> stored;
    bool kept;
};
// Makes gtest print a case by its name alone instead of dumping its bytes.
void PrintTo(const NegotiationCase& c, std::ostream* out)
{
    *out << c.name;
}

class PrefsNegotiationTest : public ImporterTest, public ::testing::WithParamInterface<NegotiationCase>
{
};

// Whatever the host holds, after imGetInfo8 it holds one 540-byte version-7 block with NewPrefs clear; a
// block that was replaced has been disposed of (the host checks that).
TEST_P(PrefsNegotiationTest, EndsWithOneCurrentBlock)
{
    auto o = options();
    o.prefsMode = GetParam().mode;
    o.storedPrefs = GetParam().stored;
    ImporterHost& host = makeHost(o);
    ASSERT_EQ(host.start(), imNoErr);
    hostsim::HostFile file;
    file.clip = makeClip("A001.braw");
    host.askPrefs(file);
    void* before = file.prefs;
    host.open(file);
    EXPECT_EQ(host.info(file), imNoErr) << hostsim::toUtf8(eventTitles(host));
    ASSERT_TRUE(file.prefs);
    EXPECT_EQ(host.heap().ptrSize(file.prefs), 540u);
    const auto* bytes = static_cast<const uint8_t*>(file.prefs);
    // The version is read little-endian from bytes 0 and 1 and must be 7. Byte 2, NewPrefs, must
    // be clear.
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), 7);
    EXPECT_EQ(bytes[2], 0);
    // Only the Fresh and StoredCurrent cases keep their block. StoredCurrent starts with NewPrefs
    // 1, so its flag is cleared in the same block without replacing it.
    EXPECT_EQ(file.prefs == before, GetParam().kept);
    // The clip's size and resolutions went into the block.
    uint32_t full[2];
    // The two 32-bit words at offset 368 must be 64 and 36.
    std::memcpy(full, bytes + 368, sizeof full);
    EXPECT_EQ(full[0], 64u);
    EXPECT_EQ(full[1], 36u);
    EXPECT_GE(bytes[536], 1);
    host.close(file);
}

// Every stored block other than a 540-byte version-7 one is replaced, whatever its NewPrefs byte.
// This covers an older version, version 0xFFFF, 539 bytes, 3 bytes and an empty block.
INSTANTIATE_TEST_SUITE_P(
    Blocks, PrefsNegotiationTest,
    ::testing::Values(
        NegotiationCase{"None", hostsim::PrefsMode::None, {}, false},
        NegotiationCase{"Fresh", hostsim::PrefsMode::Fresh, {}, true},
        NegotiationCase{"StoredCurrent", hostsim::PrefsMode::Stored, prefsBlock(540, 7, 1), true},
        NegotiationCase{"StoredVersion6", hostsim::PrefsMode::Stored, prefsBlock(540, 6, 0), false},
        NegotiationCase{"StoredVersionFFFF", hostsim::PrefsMode::Stored, prefsBlock(540, 0xFFFF, 1), false},
        NegotiationCase{"Stored539", hostsim::PrefsMode::Stored, prefsBlock(539, 7, 0), false},
        NegotiationCase{"Stored539Version6", hostsim::PrefsMode::Stored, prefsBlock(539, 6, 1), false},
        NegotiationCase{"Stored3", hostsim::PrefsMode::Stored, prefsBlock(3, 7, 1), false},
        NegotiationCase{"Stored3Version6", hostsim::PrefsMode::Stored, prefsBlock(3, 6, 0), false},
        NegotiationCase{"StoredEmpty", hostsim::PrefsMode::Stored, prefsBlock(0, 0, 0), false}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace corvanta::test
