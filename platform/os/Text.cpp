/*
 * Converts between UTF-8, UTF-16 and one-code-point-per-wchar_t wide text through two helpers:
 * decodeUtf8 reads one code point, and appendUtf8 writes one. Every path replaces what is not a
 * Unicode scalar with U+FFFD instead of failing. The field helpers move text in and out of fixed,
 * zero-padded UTF-16 arrays through wideToUtf16 and utf16ToWide.
 */
#include "os/Text.h"

#include <algorithm>

namespace corvanta::text
{
namespace
{
constexpr char32_t kReplacement = 0xFFFD;

bool isScalar(char32_t c)
{
    // Scalars are below 0x110000 and exclude the surrogate range D800 to DFFF.
    return c < 0x110000 && (c < 0xD800 || c > 0xDFFF);
}

// Decodes one code point at `i`, advancing it; malformed sequences yield U+FFFD and advance by one byte.
char32_t decodeUtf8(std::string_view s, size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
    {
        ++i;
        return b0;
    }
    size_t len = 0;
    char32_t cp = 0;
    // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, so it yields U+FFFD and
    // advances one byte; the 80 that follows then yields a second U+FFFD.
    char32_t minimum = 0;
    if ((b0 & 0xE0) == 0xC0)
    {
        len = 2;
        cp = b0 & 0x1F;
        minimum = 0x80;
    }
    else if ((b0 & 0xF0) == 0xE0)
    {
        len = 3;
        cp = b0 & 0x0F;
        minimum = 0x800;
    }
    else if ((b0 & 0xF8) == 0xF0)
    {
        len = 4;
        cp = b0 & 0x07;
        minimum = 0x10000;
    }
    else
    {
        ++i;
        return kReplacement;
    }
    // A sequence cut off by the end of the input yields one replacement per remaining byte,
    // because each attempt advances by only one.
    if (i + len > s.size())
    {
        ++i;
        return kReplacement;
    }
    for (size_t k = 1; k < len; ++k)
    {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
        {
            // Advancing one byte lets the byte that broke the sequence be decoded again as a
            // possible start.
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // ED A0 80 decodes to 0xD800, a surrogate, and is replaced.
    if (cp < minimum || !isScalar(cp))
    {
        ++i;
        return kReplacement;
    }
    i += len;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp)
{
    // Invalid values are written as U+FFFD, the bytes EF BF BD.
    if (!isScalar(cp))
        cp = kReplacement;
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
} // namespace

std::wstring utf8ToWide(std::string_view utf8)
{
    std::wstring out;
    // Each input byte yields at most one character, so the byte count is an upper bound on the
    // output size.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();)
        out += static_cast<wchar_t>(decodeUtf8(utf8, i));
    return out;
}

std::string wideToUtf8(std::wstring_view wide)
{
    std::string out;
    out.reserve(wide.size());
    for (wchar_t c : wide)
        appendUtf8(out, static_cast<char32_t>(c));
    return out;
}

std::u16string wideToUtf16(std::wstring_view wide)
{
    std::u16string out;
    out.reserve(wide.size());
    for (wchar_t wc : wide)
    {
        auto c = static_cast<char32_t>(wc);
        if (!isScalar(c))
            c = kReplacement;
        if (c < 0x10000)
            out += static_cast<char16_t>(c);
        else
        {
            // U+1F600 becomes 0xF600 after subtracting 0x10000; 0xF600 >> 10 = 0x3D gives D83D,
            // and 0xF600 & 0x3FF = 0x200 gives DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
    }
    return out;
}

std::wstring utf16ToWide(std::u16string_view utf16)
{
    std::wstring out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i)
    {
        const char16_t u = utf16[i];
        // Only a high half followed by a low half is combined; a lone half of either kind becomes
        // U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF)
        {
            out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        }
        else if (u >= 0xD800 && u <= 0xDFFF)
            out += static_cast<wchar_t>(kReplacement);
        else
            out += static_cast<wchar_t>(u);
    }
    return out;
}

bool isValidUtf8(std::string_view utf8)
{
    for (size_t i = 0; i < utf8.size();)
    {
        const size_t start = i;
        // decodeUtf8 returns U+FFFD for both bad input (one byte consumed) and a real encoded
        // U+FFFD (three bytes EF BF BD). Only the first case makes the text invalid.
        if (decodeUtf8(utf8, i) == kReplacement &&
            !(i - start == 3 && utf8.substr(start, 3) == "\xEF\xBF\xBD"))
            return false;
    }
    return true;
}

void copyToUtf16Field(std::wstring_view wide, char16_t* field, size_t capacity)
{
    if (capacity == 0)
        return;
    const std::u16string u16 = wideToUtf16(wide);
    // With capacity 4 and five UTF-16 units, n is 3; if unit 2 is a high surrogate, n drops to 2
    // so the pair is not split.
    size_t n = std::min(u16.size(), capacity - 1);
    // Never leave half a surrogate pair at the cut.
    if (n > 0 && n < u16.size() && u16[n - 1] >= 0xD800 && u16[n - 1] <= 0xDBFF)
        --n;
    std::copy_n(u16.data(), n, field);
    // Zeroing up to the capacity removes any earlier, longer content and always leaves a
    // terminator.
    std::fill(field + n, field + capacity, u'\0');
}

std::wstring utf16FieldToWide(const char16_t* field, size_t capacity)
{
    size_t n = 0;
    // A field with no terminator is read across its full capacity and no further.
    while (n < capacity && field[n] != u'\0')
        ++n;
    return utf16ToWide(std::u16string_view(field, n));
}
} // namespace corvanta::text
