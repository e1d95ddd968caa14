/*
 * Tests JsonFile loading, saving, typed adders and compact text, plus JsonStreamFile and the
 * getJsonBoolInt and getJsonString readers. Each test works in a fresh profile folder from
 * TempProfileTest. Load cases are table-driven: each LoadCase's bytes are written to disk and
 * load's code is compared, and any failure must leave an empty object document. Save tests read
 * the file back and compare exact bytes, including CRLF line ends and four-space indents. They
 * also check that a failed or unfinished save keeps the old file and leaves no temporary file. The
 * reader tests parse small texts with rapidjson directly and check both the returned code and that
 * output parameters stay untouched on a miss.
 */
#include "JsonFile.h"

#include "support/TempProfile.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using corvanta::test::readFile;
using corvanta::test::writeFile;

namespace
{
class JsonFileTest : public corvanta::test::TempProfileTest
{
protected:
    // Joins a name onto this test's profile folder; wfile gives the same path as a wide string,
    // the form load and save are called with here.
    std::filesystem::path file(const char* name) const { return profile() / name; }
    std::wstring wfile(const char* name) const { return file(name).wstring(); }
};

// One load case: the raw bytes written to disk and the code load must return; name becomes the
// test's suffix through the INSTANTIATE lambda.
struct LoadCase
{
    const char* name;
    std::string bytes;
    int expected;
};

// Prints only the case name, so gtest does not dump bytes that can be a million brackets or
// invalid UTF-8.
void PrintTo(const LoadCase& c, std::ostream* out)
{
    *out << c.name;
}

class JsonFileLoadTest : public JsonFileTest, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(JsonFileLoadTest, ReturnsCode)
{
    writeFile(file("in.json"), GetParam().bytes);
    JsonFile json;
    EXPECT_EQ(json.load(wfile("in.json")), GetParam().expected);
    if (GetParam().expected != kJsonSuccess)
    {
        // A failed load leaves nothing half parsed behind.
        EXPECT_TRUE(json.document().IsObject());
        EXPECT_EQ(json.document().MemberCount(), 0u);
    }
}

// Empty and OnlyLineBreaks fail alike, since load drops line breaks and tabs and nothing remains.
// NulAfterRoot builds its string with an explicit length of 3 so the NUL and the brace behind it
// reach the file; a plain literal would end at the NUL. NestedAtLimit is the deepest nesting
// accepted, kMaxJsonDepth open and close brackets, and one more level fails. The thousand brackets
// inside a string are text and add no depth.
const LoadCase kLoadCases[] = {
    {"Object", "{\"a\": [1, 2.5, \"x\", true, null, {}]}", kJsonSuccess},
    {"BareNumber", "42", kJsonSuccess},
    {"Empty", "", kJsonInvalid},
    {"OnlyLineBreaks", "\r\n\t\n", kJsonInvalid},
    {"TextAfterRoot", "{} x", kJsonInvalid},
    {"Comment", "{} // note", kJsonInvalid},
    {"TrailingComma", "{\"a\": 1,}", kJsonInvalid},
    {"NaN", "{\"a\": NaN}", kJsonInvalid},
    // JSON lets a reader ignore a byte-order mark, which editors of other systems write; only at the start.
    {"ByteOrderMark", "\xEF\xBB\xBF{\"iso\": 800}", kJsonSuccess},
    {"ByteOrderMarkAfterABlank", " \xEF\xBB\xBF{}", kJsonInvalid},
    {"TwoByteOrderMarks", "\xEF\xBB\xBF\xEF\xBB\xBF{}", kJsonInvalid},
    {"NulAfterRoot", std::string("{}\0{", 3), kJsonInvalid},
    {"InvalidUtf8", "{\"a\": \"\xC3(\"}", kJsonInvalid},
    {"LoneSurrogateEscape", "{\"a\": \"\\uD800\"}", kJsonInvalid},
    {"Truncated", "{\"a\": {\"b\": [1, 2", kJsonInvalid},
    {"NestedAtLimit", std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']'), kJsonSuccess},
    {"NestedOnePastLimit", std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'),
     kJsonInvalid},
    // Once enough to overflow the stack of the recursive parser.
    {"NestedTooDeep", std::string(1'000'000, '['), kJsonInvalid},
    {"BracketsInsideStringsDoNotCount", "[\"" + std::string(1000, '[') + "\"]", kJsonSuccess},
};

// Names the instances after LoadCase::name; gtest needs those names unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, JsonFileLoadTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A path through a regular file (file.json/inner.json) counts as missing like an absent file,
// while the profile folder itself exists but cannot be read as a file, so it gets
// kJsonFileUnreadable.
TEST_F(JsonFileTest, MissingFileAndFolderHaveTheirOwnCodes)
{
    JsonFile json;
    writeFile(file("file.json"), "{}");
    EXPECT_EQ(json.load(wfile("missing.json")), kJsonFileMissing);
    EXPECT_EQ(json.load(wfile("file.json/inner.json")), kJsonFileMissing);
    EXPECT_EQ(json.load(profile().wstring()), kJsonFileUnreadable);
}

TEST_F(JsonFileTest, RemovesLineBreaksAndTabsEverywhere)
{
    // The tab is dropped even inside a string value, not only between tokens: "a\tb" reads back as
    // "ab", and text() returns the stripped text.
    writeFile(file("tab.json"), "{\"name\": \"a\tb\"}");
    JsonFile json;
    ASSERT_EQ(json.load(wfile("tab.json")), kJsonSuccess);
    std::wstring name;
    ASSERT_EQ(getJsonString(json.document(), "name", name), kJsonMemberFound);
    EXPECT_EQ(name, L"ab");
    EXPECT_EQ(json.text(), "{\"name\": \"ab\"}");

    // CRLF line ends and tabs are dropped and the four spaces are ordinary JSON whitespace, so
    // this pretty text parses to the same values as the compact one.
    writeFile(file("pretty.json"), "{\r\n\t\"a\": [\r\n\t\t1,\r\n\t\t2\r\n\t],\r\n    \"b\": {}\r\n}");
    writeFile(file("flat.json"), "{\"a\":[1,2],\"b\":{}}");
    JsonFile pretty;
    JsonFile flat;
    ASSERT_EQ(pretty.load(wfile("pretty.json")), kJsonSuccess);
    ASSERT_EQ(flat.load(wfile("flat.json")), kJsonSuccess);
    // rapidjson's operator== compares the two documents member by member, deeply.
    EXPECT_TRUE(pretty.document() == flat.document());
}

TEST_F(JsonFileTest, SavesOneMemberInWindowsTextForm)
{
    JsonFile json;
    json.reset();
    json.addInt(json.document(), "n", 1);
    ASSERT_EQ(json.save(wfile("out.json")), kJsonSuccess);
    // Pretty form with CRLF line ends and four-space indents, and no line break after the closing
    // brace.
    EXPECT_EQ(readFile(file("out.json")), "{\r\n    \"n\": 1\r\n}");
}

TEST_F(JsonFileTest, TypedAddersCopyTheirTextAndKeepOrder)
{
    JsonFile json;
    {
        // Keys and texts built here die before the save; ASan reports any pointer kept to them.
        std::string key = "text";
        std::string value(40, 'v');
        json.addString(json.document(), key, value);
        // Overwriting key and value before they die also makes any kept pointer show 'k' or 'w' in
        // the saved text, even without ASan.
        key.assign(40, 'k');
        value.assign(40, 'w');
    }
    // The expected bytes below are the UTF-8 form of this wide text; reading it back at the end
    // must give the same wide string.
    json.addWString(json.document(), "wide", L"Caf\u00e9 \U0001F3AC");
    // 0.41f is widened to a double, and the nearest float lies just below 0.41, so the file shows
    // 0.4099999964237213.
    json.addFloat(json.document(), "float", 0.41f);
    json.addInt(json.document(), "int", -5);
    // 3000000000 is above the largest int32, so it needs addUint.
    json.addUint(json.document(), "uint", 3000000000u);
    // A second "int" is appended, not replaced: both members are saved in the order added.
    json.addInt(json.document(), "int", 7);
    rapidjson::Value nested(rapidjson::kObjectType);
    json.addUint(nested, "flag", 1);
    // rapidjson's AddMember takes nested by reference and moves its content into the document.
    json.document().AddMember("nested", nested, json.document().GetAllocator());
    json.document().AddMember("list", rapidjson::Value(rapidjson::kArrayType),
                              json.document().GetAllocator());

    ASSERT_EQ(json.save(wfile("typed.json")), kJsonSuccess);
    EXPECT_EQ(readFile(file("typed.json")), "{\r\n"
                                            "    \"text\": \"" +
                                                std::string(40, 'v') +
                                                "\",\r\n"
                                                "    \"wide\": \"Caf\xC3\xA9 \xF0\x9F\x8E\xAC\",\r\n"
                                                "    \"float\": 0.4099999964237213,\r\n"
                                                "    \"int\": -5,\r\n"
                                                "    \"uint\": 3000000000,\r\n"
                                                "    \"int\": 7,\r\n"
                                                "    \"nested\": {\r\n"
                                                "        \"flag\": 1\r\n"
                                                "    },\r\n"
                                                "    \"list\": []\r\n"
                                                "}");

    JsonFile reloaded;
    ASSERT_EQ(reloaded.load(wfile("typed.json")), kJsonSuccess);
    // Loading the saved file and saving it again must give the same bytes, so the saved form
    // survives a round trip unchanged.
    ASSERT_EQ(reloaded.save(wfile("again.json")), kJsonSuccess);
    EXPECT_EQ(readFile(file("again.json")), readFile(file("typed.json")));
    std::wstring wide;
    ASSERT_EQ(getJsonString(reloaded.document(), "wide", wide), kJsonMemberFound);
    EXPECT_EQ(wide, L"Caf\u00e9 \U0001F3AC");
    bool flag = false;
    ASSERT_EQ(getJsonBoolInt(reloaded.document()["nested"], "flag", flag), kJsonMemberFound);
    EXPECT_TRUE(flag);
    // The first "int" holds -5, which is nonzero, so flag reads true, as in the Negative case of
    // kBoolIntCases.
    ASSERT_EQ(getJsonBoolInt(reloaded.document(), "int", flag), kJsonMemberFound);
    EXPECT_TRUE(flag) << "the first of two members of one name is found";
}

TEST_F(JsonFileTest, EmptyDocumentSavesAsEmptyObject)
{
    JsonFile json;
    // A fresh JsonFile already holds an empty object; it is saved as "{}" with no line breaks.
    ASSERT_EQ(json.save(wfile("empty.json")), kJsonSuccess);
    EXPECT_EQ(readFile(file("empty.json")), "{}");
}

TEST_F(JsonFileTest, ResetForgetsEarlierContent)
{
    writeFile(file("in.json"), "{\"a\": 1}");
    JsonFile json;
    ASSERT_EQ(json.load(wfile("in.json")), kJsonSuccess);
    json.reset();
    EXPECT_TRUE(json.document().IsObject());
    EXPECT_EQ(json.document().MemberCount(), 0u);
}

TEST_F(JsonFileTest, FailedSaveLeavesOldFileIntact)
{
    writeFile(file("keep.json"), "old");
    JsonFile json;
    // A value the writer refuses half-way through, put straight into the document.
    json.document().AddMember("bad", rapidjson::Value(std::numeric_limits<double>::quiet_NaN()),
                              json.document().GetAllocator());
    // rapidjson's writer refuses NaN unless told otherwise, so the save fails, and "old" must
    // still be the file's content.
    EXPECT_EQ(json.save(wfile("keep.json")), kJsonWriteFailed);
    EXPECT_EQ(readFile(file("keep.json")), "old");

    json.reset();
    json.addInt(json.document(), "n", 1);
    // The parent folder does not exist, so there is nowhere to write.
    EXPECT_EQ(json.save(wfile("no-folder/out.json")), kJsonWriteFailed);
    // The target name is taken by a folder that has content; the save must fail and the folder
    // must survive.
    std::filesystem::create_directories(file("taken.json") / "inside");
    EXPECT_EQ(json.save(wfile("taken.json")), kJsonWriteFailed);
    EXPECT_TRUE(std::filesystem::is_directory(file("taken.json") / "inside"));
    // Only keep.json and taken.json may remain, so none of the three failed saves left a temporary
    // file.
    EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(profile()), {}).size(),
              2u)
        << "no temporary file is left behind";
}

TEST_F(JsonFileTest, StreamedDocumentIsTheSavedDocumentByteForByte)
{
    // Texts with line feeds and quotes, wide characters, nesting, a real and empty objects; enough members to
    // cross the stream's flushes.
    JsonFile json;
    // The same 3000 members go both into json's document and, call by call, through the stream
    // writer; the two files must match byte for byte, so the stream writes the same pretty CRLF
    // form as save.
    JsonStreamFile stream(wfile("streamed.json"));
    JsonStreamFile::Writer& writer = stream.writer();
    writer.StartObject();
    for (int i = 0; i < 3000; ++i)
    {
        const std::string key = "item" + std::to_string(i);
        const std::string text =
            "line\nnext \"quoted\" Caf\xC3\xA9 " + std::string(static_cast<size_t>(i % 40), 'x');
        rapidjson::Value item(rapidjson::kObjectType);
        json.addString(item, "text", text);
        json.addInt(item, "index", i);
        json.addFloat(item, "real", 0.41f);
        // Move() returns the temporary as a Value&, the form addValue takes.
        json.addValue(item, "empty", rapidjson::Value(rapidjson::kObjectType).Move());
        json.addValue(json.document(), key, item);

        writer.Key(key.c_str());
        writer.StartObject();
        writer.Key("text");
        writer.String(text.c_str());
        writer.Key("index");
        writer.Int(i);
        writer.Key("real");
        // The float 0.41f is widened just as addFloat widens it, so both files print
        // 0.4099999964237213.
        writer.Double(0.41f);
        writer.Key("empty");
        writer.StartObject();
        writer.EndObject();
        writer.EndObject();
    }
    writer.EndObject();
    // commit is called once the root object is closed; its result carries a failed flag.
    ASSERT_FALSE(stream.commit().failed);
    ASSERT_EQ(json.save(wfile("saved.json")), kJsonSuccess);
    EXPECT_EQ(readFile(file("streamed.json")), readFile(file("saved.json")));
}

TEST_F(JsonFileTest, UnfinishedStreamedDocumentLeavesOldFileIntact)
{
    writeFile(file("keep.json"), "old");
    {
        // The root object is never closed, so commit must fail, and once stream is destroyed at
        // the end of this scope only keep.json may be left.
        JsonStreamFile stream(wfile("keep.json"));
        stream.writer().StartObject();
        stream.writer().Key("n");
        stream.writer().Int(1);
        EXPECT_TRUE(stream.commit().failed);
    }
    EXPECT_EQ(readFile(file("keep.json")), "old");
    EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(profile()), {}).size(),
              1u)
        << "no temporary file is left behind";
}

TEST_F(JsonFileTest, AddingToAValueThatIsNoObjectThrows)
{
    JsonFile json;
    rapidjson::Value number(3);
    // A number cannot take members, so the adder throws std::invalid_argument.
    EXPECT_THROW(json.addInt(number, "n", 1), std::invalid_argument);
}

// One reader case: the JSON text, the code getJsonBoolInt must return for key "v", and the value
// out must hold afterwards.
struct BoolIntCase
{
    const char* name;
    const char* json;
    int expected;
    bool out;
};

void PrintTo(const BoolIntCase& c, std::ostream* out)
{
    *out << c.name;
}

class JsonBoolIntTest : public ::testing::TestWithParam<BoolIntCase>
{
};

TEST_P(JsonBoolIntTest, ReadsMember)
{
    rapidjson::Document document;
    document.Parse(GetParam().json);
    // Makes sure each table text is valid JSON, so the code tested comes from the reader and not
    // from parsing.
    ASSERT_FALSE(document.HasParseError());
    bool out = true;
    EXPECT_EQ(getJsonBoolInt(document, "v", out), GetParam().expected);
    EXPECT_EQ(out, GetParam().out);
}

// `out` starts true: every case that does not find an integer must leave it so.
const BoolIntCase kBoolIntCases[] = {
    {"Zero", "{\"v\": 0}", kJsonMemberFound, false},
    {"Negative", "{\"v\": -5}", kJsonMemberFound, true},
    {"True", "{\"v\": true}", kJsonMemberWrongType, true},
    {"FalseIsNoInteger", "{\"v\": false}", kJsonMemberWrongType, true},
    {"TooLarge", "{\"v\": 3000000000}", kJsonMemberWrongType, true},
    {"Fraction", "{\"v\": 0.0}", kJsonMemberWrongType, true},
    {"Missing", "{\"w\": 0}", kJsonMemberMissing, true},
    {"KeyIsCaseSensitive", "{\"V\": 0}", kJsonMemberMissing, true},
    {"RootIsNoObject", "[0]", kJsonMemberMissing, true},
};

// Only integers that fit an int are found: true and false, 3000000000 and 0.0 are the wrong type.
// A root that is no object counts as missing, and keys are matched case-sensitively.
INSTANTIATE_TEST_SUITE_P(Cases, JsonBoolIntTest, ::testing::ValuesIn(kBoolIntCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonString, ReadsOnlyStringMembers)
{
    rapidjson::Document document;
    document.Parse("{\"s\": \"\\u00e9t\\u00e9\", \"n\": 1}");
    std::wstring out = L"untouched";
    EXPECT_EQ(getJsonString(document, "n", out), kJsonMemberWrongType);
    EXPECT_EQ(getJsonString(document, "x", out), kJsonMemberMissing);
    EXPECT_EQ(out, L"untouched");
    EXPECT_EQ(getJsonString(document, "s", out), kJsonMemberFound);
    EXPECT_EQ(out, L"\u00e9t\u00e9");
}

TEST(JsonString, InvalidUtf8BuiltInMemoryRaisesRangeError)
{
    JsonFile json;
    // addString takes the invalid byte as it is, while load refuses such text (the InvalidUtf8
    // case), so only a document built in memory can reach the conversion that throws.
    json.addString(json.document(), "s", "\xFF");
    std::wstring out;
    EXPECT_THROW(static_cast<void>(getJsonString(json.document(), "s", out)), std::range_error);
}
} // namespace

TEST(JsonFileText, CompactTextOfEveryAdder)
{
    JsonFile json;
    EXPECT_EQ(json.toString(), "{}");
    // A NaN makes toString return nullopt instead of partial text.
    JsonFile refused;
    refused.addFloat(refused.document(), "nan", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(refused.toString(), std::nullopt);
    auto& root = json.document();
    // Whole floats print with ".0"; others print the widened double, and 1e-7f uses an exponent.
    json.addFloat(root, "one", 1.0f);
    json.addFloat(root, "half", 0.5f);
    json.addFloat(root, "curve", 0.41f);
    json.addFloat(root, "rate", 23.976f);
    json.addFloat(root, "midpoint", 0.385f);
    json.addFloat(root, "tiny", 1e-7f);
    json.addInt(root, "tint", -10);
    // addBool takes integers, with 1 becoming true and 0 false.
    json.addBool(root, "flag", 1);
    json.addBool(root, "off", 0);
    json.addInt64(root, "tc", -1);
    json.addUint64(root, "frames", 5000000000ull);
    json.addUintArray(root, "isoList", {200, 400});
    json.addUintArray(root, "empty", {});
    // The quote, line feed and control byte are escaped, and the UTF-8 bytes are written as they
    // are.
    json.addString(root, "text", "say \"hi\"\n\x01\xC3\xA9");
    rapidjson::Value inner(rapidjson::kObjectType);
    json.addUint(inner, "k", 1);
    // addValue moves inner into root, so inner is left null, as the check below shows.
    json.addValue(root, "inner", inner);
    EXPECT_TRUE(inner.IsNull());
    json.addUint(root, "k", 7);
    // Two members named "k" are both kept, in the order added.
    json.addUint(root, "k", 8);
    EXPECT_EQ(json.toString(), "{\"one\":1.0,\"half\":0.5,\"curve\":0.4099999964237213,\"rate\":23."
                               "97599983215332,\"midpoint\":0.38499999046325684,"
                               "\"tiny\":1.0000000116860974e-07,"
                               "\"tint\":-10,\"flag\":true,\"off\":false,\"tc\":-1,\"frames\":5000000000,"
                               "\"isoList\":[200,400],\"empty\":[],\"text\":\"say "
                               "\\\"hi\\\"\\n\\u0001\xC3\xA9\",\"inner\":{\"k\":1},"
                               "\"k\":7,\"k\":8}");
}
