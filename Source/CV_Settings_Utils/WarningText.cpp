#include "WarningText.h"

#include "RecordText.h"

#include <charconv>
#include <cmath>

namespace
{
constexpr float kLongestFixedValue = 1e6f;
} // namespace

std::wstring warningValueText(float value)
{
    if (std::fabs(value) < kLongestFixedValue)
        return corvanta::records::toFixedText(value);
    // Enough for the longest shortest form of a float: a sign, nine digits, a point and "e+38".
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::wstring(buffer, result.ptr);
}
