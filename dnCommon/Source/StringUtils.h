#pragma once
// Conversions between wide text, narrow text, UTF-8 and numbers. Stateless; callable from any thread.
#include "com/Bstr.h"
#include "com/hresult.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kMaxWcharArrayLength = 2048;

// Appends at most 2048 characters of a NUL-terminated buffer; null arguments leave `out` untouched.
void wcharArrayToWString(std::wstring* out, const wchar_t* buffer);
// UTF-8 into a NUL-terminated buffer; an unrepresentable or too long text leaves it empty and returns
// non-zero.
int wstringToMultiByte(char* buffer, size_t bufferSize, std::wstring_view text);
// Keeps characters below 256 as one byte each and drops the others.
std::string wstringToString(std::wstring_view text);
// Every byte becomes one wide character.
std::wstring stringToWString(std::string_view text);
std::string wstringToUtf8(std::wstring_view text);
// Throws std::range_error on input that is not valid UTF-8.
std::wstring utf8ToWString(std::string_view text);
void removePipeChars(std::string& text);
// Control characters and NUL bytes cut or garble a name in the host's popups, as "|" does.
void removeControlChars(std::string& text);
std::string doubleToString(double value);
std::string toZeroPaddedString(int value, int width);
std::vector<std::wstring> splitString(std::wstring_view text, std::wstring_view delimiters);
std::wstring hresultToString(HRESULT hr);

enum class DateTimeFormat : uint8_t
{
    Readable = 0,
    FileName = 1
};
// Local time; an unknown format byte gives an empty text.
std::wstring getDateTimeString(uint8_t format);

// Widens byte by byte into a new BSTR that the caller frees with SysFreeString.
void stringToBSTR(BSTR* out, const char* text);
// The characters up to the first NUL; a null BSTR gives an empty text.
std::string bstrToString(BSTR text);
std::wstring bstrToWString(BSTR text);

// Fills a fixed 64-character record field with one character, or zeroes it.
void fillWChar64(char16_t (&field)[64], char16_t c);
