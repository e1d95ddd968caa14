#pragma once
// Text inside the fixed fields of stored records. A field written by another module or an older version may
// lack its terminator, so readers stop at the field's end; writers cut the text and always terminate it.
#include "os/Text.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace corvanta::records
{
template <size_t N> std::u16string_view fieldText(const char16_t (&field)[N])
{
    return {field, static_cast<size_t>(std::find(field, field + N, u'\0') - field)};
}

template <size_t N> std::string_view fieldText(const char (&field)[N])
{
    return {field, static_cast<size_t>(std::find(field, field + N, '\0') - field)};
}

template <size_t N> std::wstring fieldToWide(const char16_t (&field)[N])
{
    return corvanta::text::utf16ToWide(fieldText(field));
}

// Whether the text fits the field whole, its terminator included.
template <size_t N> bool fitsField(const char16_t (&)[N], std::wstring_view text)
{
    const size_t units =
        text.size() +
        static_cast<size_t>(std::count_if(text.begin(), text.end(), [](wchar_t c) { return c > 0xFFFF; }));
    return units < N;
}

template <size_t N> void setFieldText(char16_t (&field)[N], std::wstring_view text)
{
    corvanta::text::copyToUtf16Field(text, field, N);
}

template <size_t N> void setFieldText(char16_t (&field)[N], std::u16string_view text)
{
    corvanta::text::copyToUtf16Field(corvanta::text::utf16ToWide(text), field, N);
}

template <size_t N> void setFieldText(char (&field)[N], std::string_view text)
{
    const size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.data(), n, field);
    std::fill(field + n, field + N, '\0');
}

// The value as printf's "%f" writes it (six decimals), whatever the process locale.
std::wstring toFixedText(double value);
} // namespace corvanta::records
