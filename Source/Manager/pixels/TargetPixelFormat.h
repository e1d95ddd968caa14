#pragma once
// The host frame layouts a request converts into, with their names as logs, error texts and the frame
// overlay write them. Header-only so that the pixel conversions below the engine share it with the requests.
#include <array>
#include <cstdint>
#include <string>

enum class TargetPixelFormat : uint8_t
{
    None = 0,
    ARGB_8_LOW = 1,
    ARGB_16_LOW = 2,
    BGRA_8_LOW = 3,
    BGRA_16_LOW = 4,
    BGRA_32_LOW = 5,
    ARGB_8_UP = 6,
    ARGB_16_UP = 7,
    ARGB_32_UP = 8,
    BGRA_16_UP = 9,
    BGRA_32_UP = 10,
    NoneEnd = 11
};

// The host layouts are values 1 to 10; 0 and 11 name no layout.
constexpr uint8_t kTargetPixelFormatCount = 12;

inline constexpr std::array<const char*, kTargetPixelFormatCount> kTargetPixelFormatNames = {
    "-NONE-",    "ARGB_8_LOW", "ARGB_16_LOW", "BGRA_8_LOW", "BGRA_16_LOW", "BGRA_32_LOW",
    "ARGB_8_UP", "ARGB_16_UP", "ARGB_32_UP",  "BGRA_16_UP", "BGRA_32_UP",  "-NONE-"};
static_assert(static_cast<uint8_t>(TargetPixelFormat::NoneEnd) + 1 == kTargetPixelFormatCount);

// The layout's name; values past the table are written as numbers.
inline std::string targetPixelFormatName(uint8_t targetPixelFormat)
{
    return targetPixelFormat < kTargetPixelFormatNames.size() ? kTargetPixelFormatNames[targetPixelFormat]
                                                              : std::to_string(targetPixelFormat);
}

inline std::string pixelFormatName(TargetPixelFormat format)
{
    return targetPixelFormatName(static_cast<uint8_t>(format));
}
