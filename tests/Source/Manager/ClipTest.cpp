/*
 * Tests how dnBRAW_Manager registers clips and how dnBRAW_Clip reads them. Synthetic clip files
 * are written into the test's clip folder, and failure switches make chosen SDK calls fail.
 * Registry tests check the IDs handed out, lookup by exact path, and that a clip that fails to
 * open or initialise leaves no entry and no ID. Metadata tests build clips with given items
 * through the ClipMetadataTest helpers and check the text made of each value type, what is kept
 * when an SDK call fails, and the timecode read. bringUp comes first in each test, and the manager
 * it returns serves the lookups.
 */
#include "Clip.h"

#include "EngineTestSupport.h"

#include <cctype>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace corvanta::test;
using corvanta::braw::MetadataItem;
using corvanta::braw::MetadataType;

class ClipRegistryTest : public EngineTest
{
};

// IDs start at 0 and count up in order of addition. Adding a known path again returns its ID and
// sets found, which is an optional out parameter, and an ID never handed out gives nullptr.
TEST_F(ClipRegistryTest, ClipsAreNumberedInOrderAndFoundByExactPath)
{
    dnBRAW_Manager& manager = bringUp();
    const fs::path first = writeClip(clipFolder(), "first.braw", 3);
    const fs::path second = writeClip(clipFolder(), "second.braw", 3);
    uint64_t id = UINT64_MAX;
    bool found = true;
    EXPECT_EQ(dnBRAW_Manager::AddClipIfNew(first.wstring(), id, &found), 0u);
    EXPECT_EQ(id, 0u);
    EXPECT_FALSE(found);
    EXPECT_EQ(dnBRAW_Manager::AddClipIfNew(first.wstring(), id, &found), 0u);
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(found);
    EXPECT_TRUE(logHas("Clip has been found. ID : 0"));
    EXPECT_EQ(dnBRAW_Manager::AddClipIfNew(second.wstring(), id), 0u);
    EXPECT_EQ(id, 1u);
    EXPECT_TRUE(logHas("New Clip with ID #1 initialized !"));
    EXPECT_TRUE(logHas("Number of clips in memory : 2"));
    EXPECT_NE(manager.GetClip(1), nullptr);
    EXPECT_EQ(manager.GetClip(2), nullptr);
    EXPECT_EQ(manager.GetClip(1)->m_path, second.wstring());
}

// Paths are compared case-sensitively, so a copy under an upper-case name becomes a second clip
// with ID 1.
TEST_F(ClipRegistryTest, OtherLetterCaseIsAnotherClip)
{
    bringUp();
    const fs::path lower = writeClip(clipFolder(), "case.braw", 2);
    const fs::path upper = clipFolder() / "CASE.braw";
    fs::copy_file(lower, upper);
    uint64_t id = UINT64_MAX;
    ASSERT_EQ(dnBRAW_Manager::AddClipIfNew(lower.wstring(), id), 0u);
    bool found = true;
    ASSERT_EQ(dnBRAW_Manager::AddClipIfNew(upper.wstring(), id, &found), 0u);
    EXPECT_EQ(id, 1u);
    EXPECT_FALSE(found);
}

// The failure code is also kept in m_lastResult, id keeps its old value, and nothing is
// registered.
TEST_F(ClipRegistryTest, UnopenableClipLeavesTheRegistryAndTheIdAlone)
{
    dnBRAW_Manager& manager = bringUp();
    uint64_t id = 77;
    const uint32_t result = manager.AddClip((clipFolder() / "missing.braw").wstring(), id);
    EXPECT_NE(result, 0u);
    EXPECT_EQ(static_cast<uint32_t>(manager.m_lastResult.load()), result);
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(manager.GetClip(0), nullptr);
    EXPECT_TRUE(logHas("Opening clip did not work !"));
    // The next good clip takes ID 0: nothing was left behind.
    EXPECT_EQ(addClip("good.braw", 2), 0u);
}

// call names the SDK step the synthetic clip makes fail; message is the text expected after the
// log's error prefix.
struct InitFailure
{
    const char* call;
    const char* message;
};

void PrintTo(const InitFailure& failure, std::ostream* out)
{
    *out << failure.call;
}

class ClipInitTest : public EngineTest, public ::testing::WithParamInterface<InitFailure>
{
};

// The failure switch { call, -1 } makes that one SDK step fail; AddClip returns 1, id keeps 9 and
// no clip takes ID 0.
TEST_P(ClipInitTest, FailureIsReportedAndTheClipDiscarded)
{
    dnBRAW_Manager& manager = bringUp();
    const fs::path path = writeClip(clipFolder(), "bad.braw", 2, {{GetParam().call, -1}});
    uint64_t id = 9;
    EXPECT_EQ(manager.AddClip(path.wstring(), id), 1u);
    EXPECT_EQ(id, 9u);
    EXPECT_TRUE(logHas(std::string("Error while initilizing Clip : ") + GetParam().message));
    EXPECT_EQ(manager.GetClip(0), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ClipInitTest,
    ::testing::Values(InitFailure{"GetWidth", "Impossible to get Width !"},
                      InitFailure{"GetHeight", "Impossible to get Height !"},
                      InitFailure{"GetFrameRate", "Failed to get FrameRate from BM"},
                      InitFailure{"QueryClipResolutions", "Impossible to query Resolutions !"},
                      InitFailure{
                          "ResolutionRoundTrip",
                          "Scale from Resolution does not return the same Resolution ! SecurityRes : "}),
    [](const auto& info) { return std::string(info.param.call); });

// A frame rate of 0 is refused during initialisation and logged with six decimals.
TEST_F(ClipInitTest, ZeroFrameRateIsRefused)
{
    dnBRAW_Manager& manager = bringUp();
    corvanta::braw::ClipDescription description = clipDescription(0.0f, 2);
    fs::create_directories(clipFolder());
    corvanta::braw::writeSyntheticClip(clipFolder() / "still.braw", description);
    uint64_t id = 0;
    EXPECT_EQ(manager.AddClip((clipFolder() / "still.braw").wstring(), id), 1u);
    EXPECT_TRUE(logHas("Error while initilizing Clip : FrameRate has a weird value : 0.000000"));
}

// The synthetic clip is 64x36 at 24 fps; its first resolution is full scale, and each resolution
// is logged with an indent.
TEST_F(ClipInitTest, ResolutionsRoundTripThroughTheirScales)
{
    dnBRAW_Manager& manager = bringUp();
    const dnBRAW_Clip* clip = manager.GetClip(addClip("res.braw", 2));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->m_width, 64u);
    EXPECT_EQ(clip->m_height, 36u);
    EXPECT_FLOAT_EQ(clip->m_frameRate, 24.0f);
    ASSERT_FALSE(clip->m_resolutions.empty());
    EXPECT_EQ(clip->m_resolutions.front().width, 64u);
    EXPECT_EQ(clip->m_resolutions.front().scale, blackmagicRawResolutionScaleFull);
    EXPECT_TRUE(logHas("    - 64x36"));
}

class ClipMetadataTest : public EngineTest
{
protected:
    // A scalar item carries its value as the single element of numbers.
    MetadataItem scalar(const std::string& key, MetadataType type, double value)
    {
        MetadataItem item;
        item.key = key;
        item.type = type;
        item.numbers = {value};
        return item;
    }
    MetadataItem text(const std::string& key, const std::string& value)
    {
        MetadataItem item;
        item.key = key;
        item.type = MetadataType::String;
        item.text = value;
        return item;
    }
    MetadataItem array(const std::string& key, MetadataType type, std::vector<double> values)
    {
        MetadataItem item;
        item.key = key;
        item.type = type;
        item.isArray = true;
        item.numbers = std::move(values);
        return item;
    }
    // Writes a clip with the given metadata and failure switches and registers it. Each call needs
    // its own name, since a path already registered returns the existing clip.
    dnBRAW_Clip* clipWith(std::vector<MetadataItem> metadata,
                          std::vector<corvanta::braw::FailureSwitch> failures = {},
                          const std::string& name = "meta.braw")
    {
        corvanta::braw::ClipDescription description = clipDescription(24.0f, 2);
        description.metadata = std::move(metadata);
        description.failures = std::move(failures);
        fs::create_directories(clipFolder());
        corvanta::braw::writeSyntheticClip(clipFolder() / name, description);
        uint64_t id = 0;
        EXPECT_EQ(dnBRAW_Manager::AddClipIfNew((clipFolder() / name).wstring(), id), 0u);
        return theManager()->GetClip(id);
    }
    // Returns the first value under key, or "<absent>" when the key is not there.
    static std::wstring valueOf(const ClipMetadata& metadata, const std::wstring& key)
    {
        for (const auto& [k, v] : metadata)
            if (k == key)
                return v;
        return L"<absent>";
    }
};

// Integers are written in decimal and a scalar float with six decimals, while a scalar U8 gives
// "Unknown" and an empty string is left out. Strings of up to 100 characters are kept and 101
// become "Too big to display". Arrays are joined with ", " in shortest form, up to 25 elements; 26
// are too big.
TEST_F(ClipMetadataTest, EveryValueTypeHasItsText)
{
    bringUp();
    std::vector<double> twentyFive(25, 1.0);
    std::vector<double> twentySix(26, 1.0);
    dnBRAW_Clip* clip = clipWith({
        scalar("i16", MetadataType::I16, -12),
        scalar("i32", MetadataType::I32, -70000),
        scalar("u16", MetadataType::U16, 65535),
        scalar("u32", MetadataType::U32, 4000000000.0),
        scalar("f32", MetadataType::Float, 0.5),
        scalar("u8", MetadataType::U8, 7),
        text("empty", ""),
        text("s100", std::string(100, 'x')),
        text("s101", std::string(101, 'x')),
        array("floats", MetadataType::Float, {0.5, 2}),
        array("bytes", MetadataType::U8, {1, 255}),
        array("shorts", MetadataType::I16, {-1, 2}),
        array("a25", MetadataType::U32, twentyFive),
        array("a26", MetadataType::U32, twentySix),
    });
    ASSERT_NE(clip, nullptr);
    ClipMetadata metadata;
    ASSERT_EQ(dnBRAW_Clip::getClipMetadata(clip->m_BM.get(), metadata), 0);
    const struct
    {
        const wchar_t* key;
        std::wstring text;
    } cases[] = {
        {L"i16", L"-12"},
        {L"i32", L"-70000"},
        {L"u16", L"65535"},
        {L"u32", L"4000000000"},
        {L"f32", L"0.500000"},
        {L"u8", L"Unknown"},
        {L"empty", L"<absent>"},
        {L"s100", std::wstring(100, L'x')},
        {L"s101", L"Too big to display"},
        {L"floats", L"0.5, 2"},
        {L"bytes", L"1, 255"},
        {L"shorts", L"-1, 2"},
        {L"a25", L"1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1"},
        {L"a26", L"Too big to display"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueOf(metadata, c.key), c.text) << c.key;
}

// Lower-case "true" and "false" become 1 and 0, "True" is kept as written, and "lens" is not among
// the keys returned.
TEST_F(ClipMetadataTest, PopularKeysKeepTheirValuesWithBooleansAsDigits)
{
    bringUp();
    dnBRAW_Clip* clip = clipWith({text("reel_name", "A001"), text("good_take", "true"), text("scene", "True"),
                                  text("take", "false"), text("lens", "35mm")});
    ASSERT_NE(clip, nullptr);
    const ClipMetadata popular = dnBRAW_Clip::getMostPopularMetadata(clip->m_BM.get());
    EXPECT_EQ(valueOf(popular, L"reel_name"), L"A001");
    EXPECT_EQ(valueOf(popular, L"good_take"), L"1");
    EXPECT_EQ(valueOf(popular, L"scene"), L"True");
    EXPECT_EQ(valueOf(popular, L"take"), L"0");
    EXPECT_EQ(valueOf(popular, L"lens"), L"<absent>");
}

TEST_F(ClipMetadataTest, UnreadableMetadataIsAFailure)
{
    bringUp();
    dnBRAW_Clip* clip = clipWith({text("reel_name", "A001")});
    ASSERT_NE(clip, nullptr);
    // A clip that was never opened gives 1, leaves the map as it was and logs the reason; a null
    // iterator gives an empty list.
    dnBRAW_Clip unopened(5, L"/nowhere.braw");
    ClipMetadata metadata = {{L"kept", L"1"}};
    EXPECT_EQ(dnBRAW_Clip::getClipMetadata(unopened.m_BM.get(), metadata), 1);
    EXPECT_EQ(metadata.size(), 1u);
    EXPECT_TRUE(logHas("No clip openeded, cannot write Metadata"));
    EXPECT_EQ(GetMetadataFromIterator(nullptr).size(), 0u);
}

TEST_F(ClipMetadataTest, SdkFailuresKeepWhatWasAlreadyRead)
{
    // Without an iterator the result is 1 and the old map is kept. Once the iterator is found the
    // map is replaced: if reading "scene" fails, the result is still 0, and only reel_name, read
    // before it, is in the map.
    const struct
    {
        const char* failingCall;
        int result;
        ClipMetadata metadata;
        const char* logged;
    } cases[] = {
        {"GetMetadataIterator", 1, {{L"kept", L"1"}}, "Failed to get IBlackmagicRawMetadataIterator!"},
        {"GetData:scene",
         0,
         {{L"reel_name", L"A001"}},
         "Failed to get data from IBlackmagicRawMetadataIterator!"},
    };
    bringUp();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.failingCall);
        // Names the file after the expected result, giving 1.braw and 0.braw, so the second clip
        // gets its own path instead of the first clip's ID.
        dnBRAW_Clip* clip = clipWith({text("reel_name", "A001"), text("scene", "7"), text("take", "2")},
                                     {{c.failingCall, -1}}, std::to_string(c.result) + ".braw");
        ASSERT_NE(clip, nullptr);
        ClipMetadata metadata = {{L"kept", L"1"}};
        EXPECT_EQ(dnBRAW_Clip::getClipMetadata(clip->m_BM.get(), metadata), c.result);
        EXPECT_EQ(metadata, c.metadata);
        EXPECT_TRUE(logHas(c.logged));
    }
}

// The synthetic clip starts at timecode frame 1234 with drop frame, and both are read back.
TEST_F(ClipMetadataTest, TimecodeInfoOrMinusOne)
{
    dnBRAW_Manager& manager = bringUp();
    corvanta::braw::ClipDescription description = clipDescription(29.97f, 2);
    description.timecodeBase = 1234;
    description.dropFrame = true;
    fs::create_directories(clipFolder());
    corvanta::braw::writeSyntheticClip(clipFolder() / "tc.braw", description);
    uint64_t id = 0;
    ASSERT_EQ(dnBRAW_Manager::AddClipIfNew((clipFolder() / "tc.braw").wstring(), id), 0u);
    bool dropFrame = false;
    EXPECT_EQ(dnBRAW_Clip::getTimecodeFrames(manager.sdkClip(id).get(), dropFrame), 1234);
    EXPECT_TRUE(dropFrame);

    // If QueryClipEx or QueryTimecodeInfo fails, the frame count is -1, dropFrame is left as it
    // was, and the step is logged.
    const uint64_t noTimecode = addClip("notc.braw", 2, {{"QueryClipEx", -1}});
    bool untouched = true;
    EXPECT_EQ(dnBRAW_Clip::getTimecodeFrames(manager.sdkClip(noTimecode).get(), untouched), -1);
    EXPECT_TRUE(untouched);
    EXPECT_TRUE(logHas("Impossible to query ClipEx Interface"));

    const uint64_t unreadable = addClip("unreadable.braw", 2, {{"QueryTimecodeInfo", -1}});
    EXPECT_EQ(dnBRAW_Clip::getTimecodeFrames(manager.sdkClip(unreadable).get(), untouched), -1);
    EXPECT_TRUE(untouched);
    EXPECT_TRUE(logHas("Error when getting Timecode Info from BM"));
}

// Width and height are joined by 'x', in narrow and wide text alike.
TEST(ClipText, ResolutionText)
{
    EXPECT_EQ(resolutionToString(6144, 3456), "6144x3456");
    EXPECT_EQ(resolutionToWString(0, 0), L"0x0");
}
