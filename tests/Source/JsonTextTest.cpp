/*
 * Tests JSON helpers that work on raw text without keeping a document. isLoadableJsonText must
 * agree with what JsonFile::load accepts. judgeJsonText sorts a text into Loadable,
 * NumberBeyondADouble, NestingTooDeep or NotJson. findRootMembers gives the byte span and decoded
 * name of each root member, and jsonStringValue decodes one string token. Each is checked against
 * a table of named cases, with the name streamed into any failure message.
 */
#include "JsonText.h"

#include "JsonFile.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Whether the loader's view of a text is taken: line feeds, carriage returns and tabs are dropped first, so
// a string may run over lines, but never anything JsonFile::load would refuse.
TEST(JsonText, LoadableTexts)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool loadable;
    };
    // The case name is streamed into each failure, since a loop gives no per-case test name.
    const Case cases[] = {
        {"object", "{\"a\": [1, 2.5, \"x\", true, null, {}]}", true},
        {"string across lines", "{\"a\": \"1 2\n3\r\n\t4\"}", true},
        {"number across lines", "{\"a\": 12\n34}", true},
        {"escape split by a line break", "{\"a\": \"\\\n\"\"}", true},
        {"empty", "", false},
        {"only line breaks", "\r\n\t", false},
        {"byte-order mark after a line break", "\n\xEF\xBB\xBF{}", false},
        {"NUL byte", std::string("{}\0", 3), false},
        {"invalid UTF-8 in a string", "{\"a\": \"\xC3(\"}", false},
        {"text after the root", "{} x", false},
        {"too deep", std::string(1000, '['), false},
    };
    // In "escape split by a line break", dropping the line feed joins the backslash to the next
    // quote as \", and the quote after that closes the string. The byte-order mark is taken only
    // as the text's very first bytes, so a line feed before it makes the text unloadable.
    for (const Case& c : cases)
        EXPECT_EQ(isLoadableJsonText(c.text), c.loadable) << c.name;
}

// JSON as such, beyond what the loader takes: what a sidecar update must not take for invalid and replace,
// told apart by its reason however many numbers beyond a double a text holds.
TEST(JsonText, JsonTextsBeyondTheLoader)
{
    using enum JsonTextVerdict;
    struct Case
    {
        const char* name;
        std::string text;
        JsonTextVerdict verdict;
        bool loadable;
    };
    // One level past the loader's limit at the root; wrapped in a member below it is two levels
    // past.
    const std::string deep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
    // Inside a root object, which is one level of its own.
    const auto nestedInAMember = [](size_t levels)
    { return "{\"a\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}"; };
    // Seventy numbers from 1e400 to 70e400, each beyond the largest double, must still give
    // NumberBeyondADouble and not some other verdict.
    std::string seventyBeyond = "{\"scales\": [";
    for (int i = 0; i < 70; ++i)
        seventyBeyond += (i == 0 ? "" : ", ") + std::to_string(i + 1) + "e400";
    seventyBeyond += "]}";
    // Dropped line breaks join "1e4" and "00" into 1e400, and 400 nines are beyond a double too.
    // Any other fault in the same text, such as a broken or unclosed number, a trailing comma, a
    // key that is no string or invalid UTF-8, gives NotJson rather than NumberBeyondADouble.
    const Case cases[] = {
        {"object", "{\"a\": [1, 2.5e3, \"x\", true, null, {}]}", Loadable, true},
        {"number beyond a double", "{\"a\": 1e400}", NumberBeyondADouble, false},
        {"negative number beyond a double", "{\"a\": [-2.5E+999, 1e400, 3]}", NumberBeyondADouble, false},
        {"70 numbers beyond a double", seventyBeyond, NumberBeyondADouble, false},
        {"integer digits beyond a double", "{\"a\": " + std::string(400, '9') + "}", NumberBeyondADouble,
         false},
        {"number beyond a double across a line break", "{\"a\": 1e4\r\n00}", NumberBeyondADouble, false},
        {"nesting at the loader's limit", nestedInAMember(kMaxJsonDepth), Loadable, true},
        {"nesting one level past the loader's limit", nestedInAMember(kMaxJsonDepth + 1), NestingTooDeep,
         false},
        {"nesting beyond the loader's limit", "{\"a\": " + deep + "}", NestingTooDeep, false},
        {"nesting a million levels deep", std::string(1000000, '[') + std::string(1000000, ']'),
         NestingTooDeep, false},
        {"byte-order mark", "\xEF\xBB\xBF{\"a\": 1}", Loadable, false},
        {"byte-order mark after a line break", "\n\xEF\xBB\xBF{}", NotJson, false},
        {"broken number beyond a double", "{\"a\": 1e400e}", NotJson, false},
        {"unclosed beyond a double", "{\"a\": 1e400", NotJson, false},
        {"leading zero", "{\"a\": 01}", NotJson, false},
        {"trailing comma", "{\"a\": [1e400,]}", NotJson, false},
        {"key that is no string", "{1e400: 1}", NotJson, false},
        {"invalid UTF-8 beside a number beyond a double", "{\"a\": \"\xC3(\", \"b\": 1e400}", NotJson, false},
        {"NUL byte", std::string("{}\0", 3), NotJson, false},
        {"empty", "", NotJson, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(judgeJsonText(c.text), c.verdict) << c.name;
        EXPECT_EQ(isLoadableJsonText(c.text), c.loadable) << c.name;
    }
    // The unreadable verdicts each have a reason phrased for the user.
    EXPECT_EQ(unreadableJsonReason(NumberBeyondADouble), L"a number beyond the range of a double");
    EXPECT_EQ(unreadableJsonReason(NestingTooDeep), L"more than 256 levels of nesting");
}

// Each root member's span covers its key and value exactly as written, whatever lies between and inside.
TEST(JsonText, RootMemberSpans)
{
    struct Member
    {
        std::string name;
        std::string text;
        bool valueIsString;
    };
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<Member> members;
    };
    // A span runs from the key's opening quote to the end of its value and leaves out the commas
    // and whitespace between members. Brackets, braces and commas inside strings do not end a
    // span. An escaped key gets its decoded name while the span keeps the escape as written, and
    // duplicate keys give one span each, in order.
    const Case cases[] = {
        {"empty object", " { } ", {}},
        {"pretty",
         "{\r\n    \"a\": 1,\r\n    \"b\": {\r\n        \"c\": [1, \"]\"]\r\n    }\r\n}",
         {{"a", "\"a\": 1", false}, {"b", "\"b\": {\r\n        \"c\": [1, \"]\"]\r\n    }", false}}},
        {"compact",
         "{\"a\":\"x,}\",\"b\":-0,\"c\":null}",
         {{"a", "\"a\":\"x,}\"", true}, {"b", "\"b\":-0", false}, {"c", "\"c\":null", false}}},
        {"escaped key", "{\"\\u0069so\" : 800}", {{"iso", "\"\\u0069so\" : 800", false}}},
        {"string across lines",
         "{\"lut\": \"1 2\n3\",\n\"x\": 1}",
         {{"lut", "\"lut\": \"1 2\n3\"", true}, {"x", "\"x\": 1", false}}},
        {"duplicate keys", "{\"a\": 1, \"a\": 2}", {{"a", "\"a\": 1", false}, {"a", "\"a\": 2", false}}},
    };
    for (const Case& c : cases)
    {
        // Every table text must be loadable before its spans are checked.
        ASSERT_TRUE(isLoadableJsonText(c.text)) << c.name;
        std::vector<JsonMemberSpan> spans;
        ASSERT_TRUE(findRootMembers(c.text, spans)) << c.name;
        ASSERT_EQ(spans.size(), c.members.size()) << c.name;
        for (size_t i = 0; i < spans.size(); ++i)
        {
            EXPECT_EQ(spans[i].name, c.members[i].name) << c.name;
            // start and end are byte offsets into the text, with end one past the value's last
            // byte.
            EXPECT_EQ(c.text.substr(spans[i].start, spans[i].end - spans[i].start), c.members[i].text)
                << c.name;
            EXPECT_EQ(spans[i].valueIsString, c.members[i].valueIsString) << c.name;
        }
    }
    std::vector<JsonMemberSpan> spans;
    // A root that is an array or a string has no members, and the call returns false.
    EXPECT_FALSE(findRootMembers("[1, 2]", spans));
    EXPECT_FALSE(findRootMembers("\"text\"", spans));
}

TEST(JsonText, StringValues)
{
    // The token is passed with its quotes. A raw line feed inside is dropped as the loader drops
    // it, and escapes are decoded to UTF-8.
    EXPECT_EQ(jsonStringValue("\"plain\""), "plain");
    EXPECT_EQ(jsonStringValue("\"a\nb\""), "ab");
    EXPECT_EQ(jsonStringValue("\"tab\\tand \\u00e9\""), "tab\tand \xC3\xA9");
}
} // namespace
