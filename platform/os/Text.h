#pragma once
// Locale-independent text conversions. In memory wide text is UTF-32 (std::wstring on Linux);
// records shared with Windows hosts carry UTF-16 (char16_t). Invalid input is replaced by U+FFFD.
#include <string>
#include <string_view>

namespace corvanta::text
{
std::wstring utf8ToWide(std::string_view utf8);
std::string wideToUtf8(std::wstring_view wide);
std::u16string wideToUtf16(std::wstring_view wide);
std::wstring utf16ToWide(std::u16string_view utf16);
bool isValidUtf8(std::string_view utf8);

// Copies into a fixed, zero-terminated UTF-16 field of a stored record, cutting at capacity - 1 units.
void copyToUtf16Field(std::wstring_view wide, char16_t* field, size_t capacity);
// Reads a UTF-16 field of a stored record up to its terminator or its capacity, whichever comes first.
std::wstring utf16FieldToWide(const char16_t* field, size_t capacity);
} // namespace corvanta::text
