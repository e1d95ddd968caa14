/*
 * Fills, clears and reads the fixed-size status record, keeping its message array NUL-terminated
 * and zero-padded.
 */
#include "ResultStatus.h"

#include "StringUtils.h"
#include "os/Text.h"

#include <algorithm>
#include <cstring>

void clearResult(ResultStatus& status)
{
    status.failed = 0;
    status.ok = 0;
    std::fill(std::begin(status.message), std::end(status.message), L'\0');
}

void setResult(ResultStatus& status, std::wstring_view message, bool ok)
{
    status.ok = ok ? 1 : 0;
    status.failed = ok ? 0 : 1;
    // At most 255 characters are kept so that the last slot stays a terminator; a longer message
    // is cut, not rejected.
    const size_t n = std::min(message.size(), kResultMessageCapacity - 1);
    std::copy_n(message.data(), n, status.message);
    std::fill(status.message + n, std::end(status.message), L'\0');
}

void setResultFromNarrow(ResultStatus& status, std::string_view message, bool ok)
{
    setResult(status, corvanta::text::utf8ToWide(message), ok);
}

std::string getResultMessage(const ResultStatus& status)
{
    // wcsnlen bounds the scan to the array, and the narrowing then drops any character at or above
    // 256.
    return wstringToString(std::wstring(status.message, wcsnlen(status.message, kResultMessageCapacity)));
}
