#include "RecordText.h"

#include <charconv>

namespace corvanta::records
{
std::wstring toFixedText(double value)
{
    // Large enough for the widest double in fixed notation.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    return std::wstring(buffer, result.ptr);
}
} // namespace corvanta::records
