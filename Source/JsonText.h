#pragma once
// The text of JSON files as JsonFile::load reads it: line feeds, carriage returns and tabs are dropped before
// parsing, so a string may run over several lines. Lets a writer check a text before it replaces a file, and
// change one member of the root object while every other byte stays as it was.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Whether JsonFile::load takes `text` (a document of any root kind), without building the document.
bool isLoadableJsonText(std::string_view text);

// What JsonFile::load makes of a file's text.
enum class JsonTextVerdict
{
    Loadable,
    // Valid JSON that the loader refuses all the same: a writer must not take it for invalid and replace it.
    NumberBeyondADouble,
    NestingTooDeep,
    NotJson
};
// The verdict on the whole content of a file, a leading byte-order mark read past as the loader does. Linear
// in the text however many numbers beyond a double and however deep the nesting it holds.
JsonTextVerdict judgeJsonText(std::string_view text);
// What stops the loader, in words for the user ("a number beyond the range of a double"); empty for a text
// it takes or that is no JSON.
std::wstring unreadableJsonReason(JsonTextVerdict verdict);

// The UTF-8 byte-order mark that editors of other systems put in front of a text.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// `text` without its leading byte-order mark, if it has one.
std::string_view withoutByteOrderMark(std::string_view text);

// Where one member of the root object lies in the text.
struct JsonMemberSpan
{
    std::string name;      // the key, escapes decoded
    size_t start = 0;      // the key's opening quote
    size_t valueStart = 0; // the value's first byte
    size_t end = 0;        // one past the value's last byte
    bool valueIsString = false;
};

// The members of the root object, in file order, of a text that isLoadableJsonText accepts; false when its
// root is no object.
bool findRootMembers(std::string_view text, std::vector<JsonMemberSpan>& members);

// The content of a string value's span without its quotes, the bytes that the loader drops removed and its
// escapes decoded.
std::string jsonStringValue(std::string_view span);
