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
// Whether `text` is JSON at all, as the loader reads it: also a number beyond a double's range, nesting
// deeper than the loader's limit, and a leading byte-order mark, none of which JsonFile::load takes.
bool isJsonText(std::string_view text);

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
