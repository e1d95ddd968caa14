/*
 * Converts text between wide, narrow, UTF-8 and BSTR forms, formats numbers, dates and error
 * codes, and splits strings. wstringToString and stringToWString map characters one to one below
 * 256, while the UTF-8 pair goes through the text module and utf8ToWString throws on invalid
 * input. wstringToMultiByte reports problems as errno codes rather than throwing.
 */
#include "StringUtils.h"

#include "os/Text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <stdexcept>

void wcharArrayToWString(std::wstring* out, const wchar_t* buffer)
{
    if (out == nullptr || buffer == nullptr)
        return;
    out->clear();
    // Copies at most kMaxWcharArrayLength characters, so an unterminated buffer is cut there; with
    // a null argument, out is left untouched.
    for (size_t i = 0; i < kMaxWcharArrayLength && buffer[i] != L'\0'; ++i)
        out->push_back(buffer[i]);
}

int wstringToMultiByte(char* buffer, size_t bufferSize, std::wstring_view text)
{
    if (buffer == nullptr || bufferSize == 0)
        return EINVAL;
    // The buffer is emptied first, so every later error return leaves an empty string in it.
    buffer[0] = '\0';
    for (wchar_t c : text)
    {
        // Surrogate values and values above the Unicode range give EILSEQ before any conversion is
        // tried.
        if ((c >= 0xD800 && c <= 0xDFFF) || static_cast<uint32_t>(c) > 0x10FFFF)
            return EILSEQ;
    }
    const std::string utf8 = corvanta::text::wideToUtf8(text);
    // The terminator must fit as well: a 5-byte UTF-8 result needs a buffer of at least 6.
    if (utf8.size() + 1 > bufferSize)
        return ERANGE;
    std::memcpy(buffer, utf8.c_str(), utf8.size() + 1);
    return 0;
}

std::string wstringToString(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
    {
        // Characters at or above 256 are dropped, not replaced, so the result can be shorter than
        // the input.
        if (static_cast<uint32_t>(c) < 256)
            out.push_back(static_cast<char>(c));
    }
    return out;
}

std::wstring stringToWString(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    // Going through unsigned char keeps bytes 128-255 as code points 128-255 instead of negative
    // values.
    for (char c : text)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}

std::string wstringToUtf8(std::wstring_view text)
{
    return corvanta::text::wideToUtf8(text);
}

std::wstring utf8ToWString(std::string_view text)
{
    if (!corvanta::text::isValidUtf8(text))
        throw std::range_error("utf8ToWString: invalid UTF-8 input");
    return corvanta::text::utf8ToWide(text);
}

void removePipeChars(std::string& text)
{
    std::erase(text, '|');
}

void removeControlChars(std::string& text)
{
    // Removes bytes 0x00-0x1F and DEL; UTF-8 lead and continuation bytes are 0x80 or above, so
    // multi-byte characters survive.
    std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; });
}

std::string doubleToString(double value)
{
    // Wide enough for the largest double in fixed form; to_chars ignores the locale as the stream's classic
    // locale did, at a fraction of the cost, which counts for LUTs of millions of numbers.
    char text[400];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 10);
    // Ten digits follow the point, so 0.5 gives "0.5000000000"; an empty string signals a result
    // too long for the buffer.
    return error == std::errc() ? std::string(text, end) : std::string();
}

std::string toZeroPaddedString(int value, int width)
{
    char buffer[64];
    // Clamping the width to 0-60 keeps the padded text inside the 64-byte buffer: (7, 3) gives
    // "007", and (-7, 3) gives "-07".
    std::snprintf(buffer, sizeof(buffer), "%0*d", std::clamp(width, 0, 60), value);
    return buffer;
}

std::vector<std::wstring> splitString(std::wstring_view text, std::wstring_view delimiters)
{
    std::vector<std::wstring> pieces;
    std::wstring current;
    for (wchar_t c : text)
    {
        // An embedded NUL ends the text, as it would for a C string.
        if (c == L'\0')
            break;
        if (delimiters.find(c) != std::wstring_view::npos)
        {
            pieces.push_back(std::move(current));
            current.clear();
        }
        else
            current.push_back(c);
    }
    // The last piece is always pushed, so n delimiters give n + 1 pieces and empty text gives one
    // empty piece: "a,,b" split on "," gives "a", "" and "b".
    pieces.push_back(std::move(current));
    return pieces;
}

namespace
{
// The system texts of the codes our own code and the SDK return; Linux has no system message table.
const wchar_t* systemMessageOf(HRESULT hr)
{
    switch (static_cast<uint32_t>(hr))
    {
    case 0x00000000u:
        return L"The operation completed successfully.";
    case 0x00000001u:
        return L"Incorrect function.";
    case 0x8000FFFFu:
        return L"Catastrophic failure";
    case 0x80004001u:
        return L"Not implemented";
    case 0x80004002u:
        return L"No such interface supported";
    case 0x80004003u:
        return L"Invalid pointer";
    case 0x80004004u:
        return L"Operation aborted";
    case 0x80004005u:
        return L"Unspecified error";
    case 0x80070005u:
        return L"Access is denied.";
    case 0x80070006u:
        return L"The handle is invalid.";
    case 0x8007000Eu:
        return L"Not enough memory resources are available to complete this operation.";
    case 0x80070057u:
        return L"The parameter is incorrect.";
    default:
        return nullptr;
    }
}
} // namespace

std::wstring hresultToString(HRESULT hr)
{
    if (const wchar_t* message = systemMessageOf(hr))
        return message;
    const auto code = static_cast<uint32_t>(hr);
    char buffer[32];
    // Codes in this range are reported by their offset above 0x80040200, so 0x80040201 gives
    // "IDispatch error #1".
    if (code >= 0x80040201u && code <= 0x8004FFFFu)
        std::snprintf(buffer, sizeof(buffer), "IDispatch error #%d", static_cast<int>(code - 0x80040200u));
    else
        std::snprintf(buffer, sizeof(buffer), "Unknown error 0x%0lX", static_cast<unsigned long>(code));
    return stringToWString(buffer);
}

std::wstring getDateTimeString(uint8_t format)
{
    const char* pattern = nullptr;
    // Any other format value returns an empty string.
    if (format == static_cast<uint8_t>(DateTimeFormat::Readable))
        pattern = "%Y-%m-%d %H:%M:%S";
    else if (format == static_cast<uint8_t>(DateTimeFormat::FileName))
        pattern = "%Y-%m-%d_%H-%M-%S";
    else
        return {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills a local tm instead of the static buffer that localtime shares.
    localtime_r(&now, &local);
    char buffer[64];
    // strftime returns 0 when the text does not fit, which gives an empty result.
    const size_t n = std::strftime(buffer, sizeof(buffer), pattern, &local);
    return stringToWString(std::string_view(buffer, n));
}

void stringToBSTR(BSTR* out, const char* text)
{
    if (out == nullptr)
        return;
    // A null text is treated as empty; bytes are widened one to one, not decoded as UTF-8.
    const std::wstring wide = stringToWString(text != nullptr ? text : "");
    *out = SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
}

std::wstring bstrToWString(BSTR text)
{
    if (text == nullptr)
        return {};
    // The length is bounded by SysStringLen and cut at the first NUL inside it.
    return std::wstring(text, wcsnlen(text, SysStringLen(text)));
}

std::string bstrToString(BSTR text)
{
    return wstringToString(bstrToWString(text));
}

void fillWChar64(char16_t (&field)[64], char16_t c)
{
    // All 64 slots get c, so no terminator remains unless c is zero.
    std::fill(std::begin(field), std::end(field), c);
}
