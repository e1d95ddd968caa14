#pragma once
// The status record that file, folder, options, settings and decode helpers return by value.
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t kResultMessageCapacity = 256;

struct ResultStatus
{
    uint8_t failed = 0;
    uint8_t ok = 0;
    wchar_t message[kResultMessageCapacity] = {};
};

void clearResult(ResultStatus& status);
void setResult(ResultStatus& status, std::wstring_view message, bool ok);
// Narrow texts are UTF-8 here; malformed bytes become U+FFFD rather than an error, as a status never fails.
void setResultFromNarrow(ResultStatus& status, std::string_view message, bool ok);
std::string getResultMessage(const ResultStatus& status);

inline ResultStatus makeFailure(std::wstring_view message)
{
    ResultStatus status;
    setResult(status, message, false);
    return status;
}
