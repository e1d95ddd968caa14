/*
 * Tests how sidecar JSON files are read into shared prefs and written back from them. Each test
 * writes a file into the fixture's temporary profile, calls readSidecarFile, readRawParamsFromJson
 * or writeSidecarFromPrefs, then checks the returned code and the resulting fields or file bytes.
 * memberNames checks the order of members in written text. Under the address sanitizer, a
 * malloc/free hook pair measures the peak heap growth of a write. The writer is expected to keep
 * members it does not own, move invalid files aside under numbered backup names, and leave the
 * file untouched whenever it refuses.
 */
#include "SidecarUtility.h"

#include "JsonText.h"
#include "RecordText.h"
#include "TempProfile.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using corvanta::records::fieldToWide;
using corvanta::test::readFile;
using corvanta::test::writeFile;

namespace
{
// Directory of the fixture files, taken from the SETTINGS_TEST_DATA macro.
const fs::path kData = SETTINGS_TEST_DATA;

// Returns the whole text of the named fixture.
std::string fixture(const char* name)
{
    return readFile(kData / name);
}

// Member names of the root object in file order.
std::vector<std::string> memberNames(const std::string& text)
{
    // rapidjson keeps object members in the order it parsed them, so iterating the root yields
    // file order.
    rapidjson::Document document;
    document.Parse(text.c_str());
    std::vector<std::string> names;
    for (auto m = document.MemberBegin(); m != document.MemberEnd(); ++m)
        names.emplace_back(m->name.GetString());
    return names;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator reports every allocation and release; the test counts the heap's growth with
// them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
// The free hook receives only the pointer, so the size of the released block is asked of the
// sanitizer.
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* pointer);

namespace
{
// Gates both hooks, so that only allocations made while the measured work runs are counted.
std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_heapGrowth{0};
std::atomic<int64_t> g_heapPeak{0};

void countMalloc(const volatile void*, size_t size)
{
    if (!g_counting)
        return;
    // The atomic add returns the new total. For example, a growth of 100 followed by a 40-byte
    // malloc gives now = 140.
    const int64_t now = g_heapGrowth += static_cast<int64_t>(size);
    int64_t peak = g_heapPeak.load();
    // On failure compare_exchange_weak reloads peak, so the loop ends once peak holds now or a
    // larger value stored meanwhile.
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now))
    {
    }
}

void countFree(const volatile void* pointer)
{
    // A block allocated before counting began and freed during the work lowers growth, even below
    // zero, so growth is a net change.
    if (g_counting)
        g_heapGrowth -= static_cast<int64_t>(__sanitizer_get_allocated_size(pointer));
}

// The most the heap grew while `work` ran.
template <typename Work> int64_t peakHeapGrowth(Work work)
{
    // The static local installs the hooks once per process, and a nonzero result is taken as
    // success.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(countMalloc, countFree) != 0;
    EXPECT_TRUE(installed);
    // Both counters are reset before counting is switched on, so each call starts from zero.
    g_heapGrowth = 0;
    g_heapPeak = 0;
    g_counting = true;
    work();
    g_counting = false;
    // The peak is returned rather than the final growth, so temporary copies released before work
    // returns still count.
    return g_heapPeak;
}
} // namespace
#endif

// Names the sidecar inside the temporary profile; path gives it as the wide string the sidecar
// functions take.
class SidecarUtility : public corvanta::test::TempProfileTest
{
protected:
    fs::path sidecar() const { return profile() / "A001_C001.sidecar"; }
    std::wstring path() const { return sidecar().wstring(); }
};

TEST_F(SidecarUtility, EveryKeyIsReadIntoTheAttributes)
{
    writeFile(sidecar(), fixture("values.sidecar"));
    SharedPrefs prefs;
    ASSERT_EQ(readSidecarFile(path(), prefs), kSidecarRead);
    const ClipAttributes& clip = prefs.clipAttributes;
    const FrameAttributes& frame = prefs.frameAttributes;
    const ToneCurveValues curve{1.25f, 0.75f, 0.5f, 0.8f, 0.6f, 0.9f, 0.1f, 1, {}};
    EXPECT_EQ(clip.gammaControls, curve);
    EXPECT_EQ(fieldToWide(clip.gamma), L"Blackmagic Design Custom");
    EXPECT_EQ(fieldToWide(clip.gamut), L"Rec.2020");
    EXPECT_EQ(clip.gamutCompressionEnabled, 1);
    EXPECT_EQ(clip.colorScienceVersion, 5);
    EXPECT_EQ(clip.highlightRecovery, 0);
    EXPECT_EQ(fieldToWide(clip.lutMode), L"Sidecar");
    EXPECT_EQ(frame.exposure, 1.5f);
    EXPECT_EQ(frame.colorTemp, 6500u);
    EXPECT_EQ(frame.tint, -12);
    // ISO is stored per frame, keyed by timecode.
    EXPECT_EQ(frame.iso, 1600u) << "the first frame's value counts";
    EXPECT_EQ(fieldToWide(frame.timecode), L"00:00:00:00") << "the timecode is never read";
}

TEST_F(SidecarUtility, WrongTypesAreReportedAndTheOtherKeysStillRead)
{
    writeFile(sidecar(), fixture("wrong_types.sidecar"));
    SharedPrefs prefs;
    // A copy of the defaults, so each key of the wrong type can be shown to leave its field
    // unchanged.
    const SharedPrefs before = prefs;
    // The wrong-type code is returned even though the well-typed keys were applied.
    EXPECT_EQ(readSidecarFile(path(), prefs), kSidecarWrongType);
    EXPECT_EQ(prefs.frameAttributes.iso, 1600u) << "a plain number in a per-frame key is still taken";
    EXPECT_EQ(prefs.frameAttributes.colorTemp, before.frameAttributes.colorTemp);
    EXPECT_EQ(prefs.frameAttributes.tint, -12);
    EXPECT_EQ(prefs.frameAttributes.exposure, before.frameAttributes.exposure);
    EXPECT_EQ(prefs.clipAttributes.colorScienceVersion, before.clipAttributes.colorScienceVersion);
    EXPECT_EQ(fieldToWide(prefs.clipAttributes.gamma), L"Blackmagic Design Film")
        << "empty text changes nothing";
}

TEST_F(SidecarUtility, FilesThatCannotBeReadGiveTheirCodes)
{
    // One prefs object is reused through every failure; the final check shows that none of them
    // changed it.
    SharedPrefs prefs;
    EXPECT_EQ(readSidecarFile(path(), prefs), kSidecarMissing);
    writeFile(sidecar(), fixture("invalid_json.sidecar"));
    EXPECT_EQ(readSidecarFile(path(), prefs), kSidecarInvalidJson);
    // Valid JSON whose root is an array is still reported as invalid.
    writeFile(sidecar(), "[1, 2]");
    EXPECT_EQ(readSidecarFile(path(), prefs), kSidecarInvalidJson);
    writeFile(sidecar(), "{\"viewing_gamma\": \"Rec.709 \xC3\x28\"}");
    EXPECT_EQ(readSidecarFile(path(), prefs), kSidecarInvalidJson) << "text that is not UTF-8";
    fs::remove(sidecar());
    // A directory at the path exists but cannot be read, so the expected code is unreadable rather
    // than missing.
    fs::create_directory(sidecar());
    EXPECT_EQ(readSidecarFile(path(), prefs), kSidecarUnreadable);
    fs::remove(sidecar());
    // Opening a named pipe for reading would block until a writer appears.
    ASSERT_EQ(::mkfifo(sidecar().c_str(), 0644), 0);
    EXPECT_EQ(readSidecarFile(path(), prefs), kSidecarUnreadable) << "a named pipe is never waited on";
    fs::remove(sidecar());
    // The comma operator writes "{}" and then yields the path; resize_file pads the file to one
    // byte past kMaxJsonFileBytes, so the size alone must cause the refusal.
    fs::resize_file((writeFile(sidecar(), "{}"), sidecar()), kMaxJsonFileBytes + 1);
    EXPECT_EQ(readSidecarFile(path(), prefs), kSidecarTooLarge);
    EXPECT_EQ(fieldToWide(prefs.clipAttributes.gamma), L"Blackmagic Design Film");
}

// An integer beyond its field's range would wrap into another, valid-looking value: it counts as a wrong
// type.
TEST_F(SidecarUtility, IntegersOutOfTheirFieldsRangeAreRefused)
{
    struct Case
    {
        const char* json;
        int16_t tint;
        uint16_t colorScience;
    };
    const SharedPrefs defaults;
    const int16_t tint = defaults.frameAttributes.tint;
    const uint16_t science = defaults.clipAttributes.colorScienceVersion;
    // Every case expects both fields at their defaults. 65540 exceeds uint16_t's 65535 and would
    // wrap to 4; 4294967296 is 2^32, which wraps to 0 even in 32 bits; 40000 and -32769 lie
    // outside int16_t's range of -32768 to 32767.
    const Case cases[] = {
        {R"({"viewing_bmdgen": 65540})", tint, science},
        {R"({"viewing_bmdgen": 4294967296})", tint, science},
        {R"({"white_balance_tint": {"t": 40000}})", tint, science},
        {R"({"white_balance_tint": {"t": -32769}})", tint, science},
    };
    for (const Case& c : cases)
    {
        writeFile(sidecar(), c.json);
        SharedPrefs prefs;
        EXPECT_EQ(readSidecarFile(path(), prefs), kSidecarWrongType) << c.json;
        EXPECT_EQ(prefs.frameAttributes.tint, c.tint) << c.json;
        EXPECT_EQ(prefs.clipAttributes.colorScienceVersion, c.colorScience) << c.json;
    }
    // The exact limits 65535 and -32768 are accepted.
    writeFile(sidecar(), R"({"viewing_bmdgen": 65535, "white_balance_tint": {"t": -32768}})");
    SharedPrefs prefs;
    EXPECT_EQ(readSidecarFile(path(), prefs), kSidecarRead);
    EXPECT_EQ(prefs.clipAttributes.colorScienceVersion, 65535);
    EXPECT_EQ(prefs.frameAttributes.tint, -32768);
}

TEST_F(SidecarUtility, CompanionsDecideTheMaskBits)
{
    struct Case
    {
        const char* json;
        bool bitSet;
        uint32_t iso;
    };
    // When the cv_iso_active companion is present, its number or boolean decides the bit, and the
    // iso value is read either way. Without the companion, a present iso key sets the bit. A
    // missing iso key leaves the default of 800.
    const Case cases[] = {
        {R"({"cv_iso_active": 1})", true, 800},
        {R"({"cv_iso_active": 0, "iso": {"t": 400}})", false, 400},
        {R"({"cv_iso_active": true, "iso": {"t": 400}})", true, 400},
        {R"({"cv_iso_active": false})", false, 800},
        {R"({"iso": {"t": 400}})", true, 400},
    };
    for (const Case& c : cases)
    {
        writeFile(sidecar(), c.json);
        JsonFile json;
        // The JSON is loaded on its own, so readRawParamsFromJson is checked apart from
        // readSidecarFile.
        ASSERT_EQ(json.load(path()), kJsonSuccess);
        ClipAttributes clip;
        FrameAttributes frame;
        uint32_t mask = 0;
        EXPECT_EQ(readRawParamsFromJson(json, clip, frame, mask), kSidecarRead) << c.json;
        EXPECT_EQ((mask & rawParamBit(RawParam::ISO)) != 0, c.bitSet) << c.json;
        // No parameter bit other than the ISO bit may be set by these files.
        EXPECT_EQ(mask & ~rawParamBit(RawParam::ISO), 0u) << c.json;
        EXPECT_EQ(frame.iso, c.iso) << c.json;
    }
}

TEST_F(SidecarUtility, MergeKeepsForeignMembersInOrderAndRewritesTheLut)
{
    writeFile(sidecar(), fixture("values.sidecar"));
    SharedPrefs prefs;
    // Two values are changed, so the written text must differ from the fixture.
    prefs.frameAttributes.iso = 3200;
    prefs.clipAttributes.gammaControls.midpoint = 0.41f;
    ASSERT_EQ(writeSidecarFromPrefs(path(), prefs), kSidecarWritten);
    const std::string text = readFile(sidecar());
    // 21 members: clip_name, the LUT and reel stay ahead of the 18 keys the writer owns, which
    // follow in this fixed order.
    const std::vector<std::string> expected = {"clip_name",
                                               "post_3dlut_sidecar_data",
                                               "reel",
                                               "tone_curve_saturation",
                                               "tone_curve_contrast",
                                               "tone_curve_midpoint",
                                               "tone_curve_highlights",
                                               "tone_curve_shadows",
                                               "tone_curve_white_level",
                                               "tone_curve_black_level",
                                               "tone_curve_video_black_level",
                                               "viewing_gamma",
                                               "viewing_gamut",
                                               "gamut_compression_enable",
                                               "viewing_bmdgen",
                                               "highlight_recovery",
                                               "post_3dlut_mode",
                                               "exposure",
                                               "white_balance_kelvin",
                                               "white_balance_tint",
                                               "iso"};
    std::string parseable = text;
    // The written LUT string holds raw line breaks, which a JSON parser refuses inside a string,
    // so they are stripped before parsing.
    std::erase_if(parseable, [](char c) { return c == '\n' || c == '\r'; });
    EXPECT_EQ(memberNames(parseable), expected);
    // The LUT is written as triplets with ten decimals; each later triplet goes on its own line,
    // indented by 32 spaces.
    EXPECT_NE(text.find("\"post_3dlut_sidecar_data\": \"0.0000000000 0.0000000000 0.0000000000\n" +
                        std::string(32, ' ') + "0.5000000000 0.5000000000 0.5000000000\n"),
              std::string::npos);
    // The float 0.41f is written at double precision, as 0.4099999964237213, and each member line
    // ends in CRLF.
    EXPECT_NE(text.find("\"tone_curve_midpoint\": 0.4099999964237213,\r\n"), std::string::npos);
    // ISO is written as an object keyed by timecode, with four spaces of indentation per level.
    EXPECT_NE(text.find("\"iso\": {\r\n        \"00:00:00:00\": 3200\r\n    }"), std::string::npos);

    SharedPrefs back;
    ASSERT_EQ(readSidecarFile(path(), back), kSidecarRead);
    EXPECT_EQ(back.frameAttributes.iso, 3200u);
    // memcmp compares every byte of ClipAttributes, so the round trip must reproduce each field
    // exactly.
    EXPECT_EQ(std::memcmp(&back.clipAttributes, &prefs.clipAttributes, sizeof(ClipAttributes)), 0);
}

TEST_F(SidecarUtility, InvalidJsonIsKeptAsideAndReplaced)
{
    const std::string original = fixture("invalid_json.sidecar");
    writeFile(sidecar(), original);
    ASSERT_EQ(writeSidecarFromPrefs(path(), SharedPrefs{}), kSidecarWritten);
    // The invalid original is moved aside unchanged under the .bak name.
    EXPECT_EQ(readFile(profile() / "A001_C001.sidecar.bak"), original);
    std::string parseable = readFile(sidecar());
    std::erase_if(parseable, [](char c) { return c == '\n' || c == '\r'; });
    // Only the 18 owned keys remain, against 21 when a valid file's other members are merged.
    EXPECT_EQ(memberNames(parseable).size(), 18u);

    // A backup that is already there, the user's own or an earlier one, is never overwritten.
    writeFile(sidecar(), "{ not json either");
    ASSERT_EQ(writeSidecarFromPrefs(path(), SharedPrefs{}), kSidecarWritten);
    EXPECT_EQ(readFile(profile() / "A001_C001.sidecar.bak"), original);
    // With .bak taken, the next backup name gets the suffix .1.
    EXPECT_EQ(readFile(profile() / "A001_C001.sidecar.bak.1"), "{ not json either");
}

// JSON that another application wrote is JSON whatever this reader takes: a leading byte-order mark is read
// past, and a number beyond a double or nesting beyond the reader's limit stops the update with its reason.
// Taken for invalid, such a file was replaced by the 18 keys alone, its members kept only in the backup, and
// the update reported a success.
TEST_F(SidecarUtility, ValidJsonIsNeverTakenForInvalid)
{
    const std::string other = R"("otherApp": {"grade": "night", "stops": [1, 2.5]})";
    // The byte-order mark comes before the opening brace, and the other application's member
    // carries a nested object and an array.
    const std::string withMark = std::string(kUtf8ByteOrderMark) + "{\r\n    " + other +
                                 ",\r\n    \"iso\": {\"01:00:00:00\": 1600}\r\n}\r\n";
    writeFile(sidecar(), withMark);
    SharedPrefs read;
    ASSERT_EQ(readSidecarFile(path(), read), kSidecarRead);
    EXPECT_EQ(read.frameAttributes.iso, 1600u);
    SharedPrefs prefs;
    prefs.frameAttributes.iso = 3200;
    ASSERT_EQ(writeSidecarFromPrefs(path(), prefs), kSidecarWritten);
    // The file was valid, so no backup may appear.
    EXPECT_FALSE(fs::exists(profile() / "A001_C001.sidecar.bak")) << "nothing was invalid";
    const std::string written = readFile(sidecar());
    // The other member keeps its exact text and indentation, followed by a comma and CRLF.
    EXPECT_NE(written.find("    " + other + ",\r\n"), std::string::npos) << written;
    ASSERT_EQ(readSidecarFile(path(), read), kSidecarRead);
    EXPECT_EQ(read.frameAttributes.iso, 3200u);

    // Each number beyond a double was once read again as 0 in a copy of the whole text, 64 of them at most:
    // with more the text passed for invalid.
    std::string seventyBeyond = "{\n    \"otherApp\": {\"scales\": [";
    // Seventy numbers, 1e400 to 70e400, each beyond a double.
    for (int i = 0; i < 70; ++i)
        seventyBeyond += (i == 0 ? "" : ", ") + std::to_string(i + 1) + "e400";
    seventyBeyond += "]},\n    \"iso\": {\"01:00:00:00\": 1600}\n}\n";
    const struct
    {
        const char* name;
        std::string content;
        const wchar_t* what;
    } refused[] = {
        {"NumberBeyondADouble",
         "{\n    \"otherApp\": {\"scale\": 1e400},\n    \"iso\": {\"01:00:00:00\": 1600}\n}\n",
         L"(a number beyond the range of a double)"},
        {"SeventyNumbersBeyondADouble", seventyBeyond, L"(a number beyond the range of a double)"},
        {"NestingBeyondTheLimit",
         "{\n    \"otherApp\": " + std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']') +
             ",\n    \"iso\": {\"01:00:00:00\": 1600}\n}\n",
         L"(more than 256 levels of nesting)"},
        {"RootThatIsNoObject", "[{\"iso\": {\"01:00:00:00\": 1600}}]\n", L"(a root that is no object)"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.name);
        // The backup is removed before each case, so the check below sees only a backup made by
        // that case.
        fs::remove(profile() / "A001_C001.sidecar.bak");
        writeFile(sidecar(), c.content);
        std::wstring reason;
        // This overload also fills reason with the text that explains the refusal.
        EXPECT_EQ(writeSidecarFromPrefs(path(), prefs, reason), kSidecarWriteFailed);
        EXPECT_NE(reason.find(L"cannot be updated without losing part of it"), std::wstring::npos) << reason;
        EXPECT_NE(reason.find(c.what), std::wstring::npos) << reason;
        // Each refused file must stay byte for byte as it was written.
        EXPECT_EQ(readFile(sidecar()), c.content);
        EXPECT_FALSE(fs::exists(profile() / "A001_C001.sidecar.bak"));
    }
}

// Members the product does not own go back exactly as they were read: their numbers, their layout, and
// members that merely hold or mention the LUT key inside them.
TEST_F(SidecarUtility, ForeignMembersAreWrittenBackByteForByte)
{
    // Each of these would change if it were re-formatted from its parsed value: a huge integer,
    // negative zero, a long decimal, an upper-case exponent, strings and nested members that
    // mention or hold the LUT key, and compact spacing.
    const std::vector<std::string> foreign = {
        R"("big": 123456789012345678901234567890)",
        R"("negative_zero": -0)",
        R"("precise": 0.1000000000000000055511151231257827)",
        R"("exponent": 1E5)",
        R"("notes": "copy post_3dlut_sidecar_data here, then 1 2 3,")",
        "\"other_app\": {\n        \"post_3dlut_sidecar_data\": \"1 2 3,\"\n    }",
        R"("list": [1, 2.50, "post_3dlut_sidecar_data"])",
        R"("compact":{"a":1,"b":[true,null]})",
    };
    std::string text = "{\n";
    for (const std::string& member : foreign)
        text += "    " + member + ",\n";
    // The LUT is the last member, without a trailing comma; in the update, owned keys follow it,
    // so it gains one.
    text += "    \"post_3dlut_sidecar_data\": \"0 0 0 1 1 1\"\n}\n";
    writeFile(sidecar(), text);
    ASSERT_EQ(writeSidecarFromPrefs(path(), SharedPrefs{}), kSidecarWritten);
    const std::string written = readFile(sidecar());
    for (const std::string& member : foreign)
        EXPECT_NE(written.find("    " + member + ",\r\n"), std::string::npos) << member;
    EXPECT_NE(written.find("\"post_3dlut_sidecar_data\": \"0.0000000000 0.0000000000 0.0000000000\n" +
                           std::string(32, ' ') + "1.0000000000 1.0000000000 1.0000000000\",\r\n"),
              std::string::npos);
    SharedPrefs back;
    EXPECT_EQ(readSidecarFile(path(), back), kSidecarRead) << "the update is valid JSON";
}

// The LUT's numbers are taken whatever white space separates them: a line break without indentation is a
// separator, never glue between two numbers.
TEST_F(SidecarUtility, LutValuesAreKeptWhateverTheirLineBreaks)
{
    // Each layout holds twelve numbers, or four triplets: LF, CRLF, tabs with the last two
    // triplets run together on one line, and escaped \n sequences inside the JSON string.
    const char* luts[] = {
        "0 0 0\n0.5 0.5 0.5\n1 1 1\n1 0 1",
        "0 0 0\r\n0.5 0.5 0.5\r\n1 1 1\r\n1 0 1",
        "0\t0\t0\n\t0.5 0.5 0.5\n1 1 1 1 0 1",
        "0 0 0\\n0.5 0.5 0.5\\n1 1 1\\n1 0 1",
    };
    const std::string expected = "\"post_3dlut_sidecar_data\": \"0.0000000000 0.0000000000 0.0000000000\n" +
                                 std::string(32, ' ') + "0.5000000000 0.5000000000 0.5000000000\n" +
                                 std::string(32, ' ') + "1.0000000000 1.0000000000 1.0000000000\n" +
                                 std::string(32, ' ') + "1.0000000000 0.0000000000 1.0000000000\"";
    for (const char* lut : luts)
    {
        writeFile(sidecar(), std::string("{\n    \"post_3dlut_sidecar_data\": \"") + lut + "\"\n}\n");
        ASSERT_EQ(writeSidecarFromPrefs(path(), SharedPrefs{}), kSidecarWritten) << lut;
        EXPECT_NE(readFile(sidecar()).find(expected), std::string::npos) << lut;
        // A second update finds the same twelve values.
        ASSERT_EQ(writeSidecarFromPrefs(path(), SharedPrefs{}), kSidecarWritten) << lut;
        EXPECT_NE(readFile(sidecar()).find(expected), std::string::npos) << lut;
    }
}

// A sidecar whose LUT was already laid out by an earlier update, as large files are: the update holds a few
// copies of the text at most, never one object per number.
TEST_F(SidecarUtility, UpdatePeakMemoryStaysWithinAFewTimesTheFileSize)
{
#if defined(__SANITIZE_ADDRESS__)
    // About 8 MiB of LUT text, already in the layout the writer produces, followed by one foreign
    // member.
    std::string text = "{\r\n    \"post_3dlut_sidecar_data\": \"0.5000000000 0.2500000000 1.0000000000";
    const std::string entry = "\n" + std::string(32, ' ') + "0.5000000000 0.2500000000 1.0000000000";
    while (text.size() < 8 * 1024 * 1024)
        text += entry;
    text += "\",\r\n    \"reel\": \"A001\"\r\n}";
    writeFile(sidecar(), text);
    int result = -1;
    const int64_t peak = peakHeapGrowth([&] { result = writeSidecarFromPrefs(path(), SharedPrefs{}); });
    EXPECT_EQ(result, kSidecarWritten);
    // The bound is four times the input, so about 32 MiB for 8 MiB of text.
    EXPECT_LT(peak, static_cast<int64_t>(4 * text.size())) << "peak " << peak << " for " << text.size();
    // The laid-out entries must survive up to the end of the LUT string.
    EXPECT_NE(readFile(sidecar()).find(entry + entry + "\",\r\n"), std::string::npos);
#else
    GTEST_SKIP() << "the heap is counted through the address sanitizer's hooks";
#endif
}

TEST_F(SidecarUtility, TooLargeIsSaidSo)
{
    struct Case
    {
        const char* name;
        std::string content;
        std::wstring reason;
    };
    std::string large = "{\"post_3dlut_sidecar_data\": \"";
    // The LUT string is padded with spaces to one byte past the limit and never closed, so only
    // the size check can refuse it.
    large.append(kMaxJsonFileBytes - large.size() + 1, ' ');
    // Two-byte numbers that the rewrite writes with ten decimals: six times the bytes.
    std::string growing = "{\"post_3dlut_sidecar_data\": \"";
    // kMaxJsonFileBytes / 12 numbers of two bytes each make about a sixth of the limit. Each is
    // rewritten as "0.0000000000" plus a separator, at least 13 bytes, which gives at least 13/12
    // of the limit.
    for (size_t i = 0; i < kMaxJsonFileBytes / 6 / 2; ++i)
        growing += "0 ";
    growing += "\"}";
    const Case cases[] = {
        {"file over the limit", large, L"The sidecar is larger than 64 MiB; it is left as it is : " + path()},
        {"LUT whose rewrite passes the limit", growing,
         L"Impossible to update Sidecar LUT : the rewritten sidecar would exceed 67108864 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove(profile() / "A001_C001.sidecar.bak");
        writeFile(sidecar(), c.content);
        std::wstring reason;
        EXPECT_EQ(writeSidecarFromPrefs(path(), SharedPrefs{}, reason), kSidecarWriteFailed);
        EXPECT_EQ(reason, c.reason);
        // A refusal must leave the file at its original size.
        EXPECT_EQ(fs::file_size(sidecar()), c.content.size());
    }
}

TEST_F(SidecarUtility, MissingFileIsCreated)
{
    ASSERT_EQ(writeSidecarFromPrefs(path(), SharedPrefs{}), kSidecarWritten);
    SharedPrefs back;
    // ISO is preset to 1, so the check proves that the created file supplied the default.
    back.frameAttributes.iso = 1;
    EXPECT_EQ(readSidecarFile(path(), back), kSidecarRead);
    EXPECT_EQ(back.frameAttributes.iso, SharedPrefs{}.frameAttributes.iso);
}

TEST_F(SidecarUtility, RefusedWritesLeaveTheFileByteIdentical)
{
    SharedPrefs nan;
    // NaN has no JSON number form.
    nan.frameAttributes.exposure = std::nanf("");
    struct Case
    {
        const char* name;
        std::string content;
        SharedPrefs prefs;
        bool blockBackup;
    };
    const Case cases[] = {
        {"LUT of 8 numbers", fixture("lut_not_multiple_of_3.sidecar"), SharedPrefs{}, false},
        {"value JSON cannot carry", fixture("values.sidecar"), nan, false},
        {"invalid JSON whose copy cannot be kept", fixture("invalid_json.sidecar"), SharedPrefs{}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile(sidecar(), c.content);
        // Every backup name taken: the invalid file cannot be kept aside.
        for (int number = 0; c.blockBackup && number < 100; ++number)
            fs::create_directories(
                profile() /
                ("A001_C001.sidecar.bak" + (number == 0 ? std::string() : "." + std::to_string(number))));
        EXPECT_EQ(writeSidecarFromPrefs(path(), c.prefs), kSidecarWriteFailed);
        EXPECT_EQ(readFile(sidecar()), c.content);
    }
    fs::remove(sidecar());
    fs::create_directory(sidecar());
    EXPECT_EQ(writeSidecarFromPrefs(path(), SharedPrefs{}), kSidecarWriteFailed) << "unreadable";
    // The refused write must leave the directory in place.
    EXPECT_TRUE(fs::is_directory(sidecar()));
    fs::remove(sidecar());
    ASSERT_EQ(::mkfifo(sidecar().c_str(), 0644), 0);
    EXPECT_EQ(writeSidecarFromPrefs(path(), SharedPrefs{}), kSidecarWriteFailed) << "named pipe";
    // The write must neither block on the pipe nor replace it.
    EXPECT_TRUE(fs::is_fifo(sidecar()));
}
