#pragma once
// Four-character codes come in two byte orders. Application, file-type and effect-kind codes ('PPro',
// 'BRAW', 'eFKT') put their first character in the highest byte, so they read right in a hex dump of the
// number. Premiere pixel formats ('bgra' for BGRA_8u) put their first character in the lowest byte, so the
// code's bytes in memory spell the name.
#include <cstdint>
#include <string>

namespace host
{
constexpr uint32_t fourCC(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

constexpr uint32_t pixelFourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | (uint32_t(uint8_t(code[1])) << 8) |
           (uint32_t(uint8_t(code[2])) << 16) | (uint32_t(uint8_t(code[3])) << 24);
}

// The text of a high-byte-first code; bytes outside printable ASCII show as '?'.
inline std::string fourCCText(uint32_t code)
{
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i)
    {
        const auto c = char((code >> (24 - 8 * i)) & 0xFF);
        if (c >= 0x20 && c < 0x7F)
            text[i] = c;
    }
    return text;
}

static_assert(fourCC("PPro") == 0x5050726F);
static_assert(fourCC("BRAW") == 0x42524157);
static_assert(pixelFourCC("bgra") == 0x61726762);
} // namespace host
