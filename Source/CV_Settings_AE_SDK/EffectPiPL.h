#pragma once
// The PiPL resource of a settings effect, built at compile time so it can sit in the plug-in file itself
// (section ".pipl"), where a host reads it before loading the code: version 1, twelve properties, each
// '8BIM', key, id 0, length and data padded to 4 bytes, every number little-endian.
#include "EffectFramework.h"
#include "host/common/fourcc.h"
#include "host/common/pipl.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct EffectRegistration
{
    std::string_view name;
    std::string_view matchName;
    uint32_t outFlags;
    uint32_t outFlags2;
};

constexpr std::string_view kEffectCategory = "Dorunel";
constexpr std::string_view kEffectEntryPoint = "EffectMain";
constexpr uint32_t kEffectKind = host::fourCC("eFKT");
// What `PluginDataEntryFunction` passes as the callback's reserved argument; the PiPL's 'aeFL' stays 0.
constexpr int32_t kRegistrationReserved = 8;

namespace pipl_detail
{
constexpr size_t padded(size_t n)
{
    return (n + 3) / 4 * 4;
}
constexpr size_t pascalLength(std::string_view text)
{
    return 1 + text.size();
}
constexpr size_t cStringLength(std::string_view text)
{
    return text.size() + 1;
}

template <size_t N> struct Writer
{
    std::array<uint8_t, N> bytes{};
    size_t at = 0;

    constexpr void u8(uint8_t v) { bytes[at++] = v; }
    constexpr void u16(uint16_t v)
    {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    constexpr void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            u8(uint8_t(v >> (8 * i)));
    }
    constexpr void header(uint32_t key, size_t length)
    {
        u32(host::fourCC("8BIM"));
        u32(key);
        u32(0);
        u32(uint32_t(length));
    }
    constexpr void pad(size_t length)
    {
        for (size_t i = length; i < padded(length); ++i)
            u8(0);
    }
    constexpr void u32Property(uint32_t key, uint32_t value)
    {
        header(key, 4);
        u32(value);
    }
    constexpr void u16PairProperty(uint32_t key, uint16_t first, uint16_t second)
    {
        header(key, 4);
        u16(first);
        u16(second);
    }
    constexpr void u16Property(uint32_t key, uint16_t value)
    {
        header(key, 2);
        u16(value);
        pad(2);
    }
    constexpr void pascalProperty(uint32_t key, std::string_view text)
    {
        header(key, pascalLength(text));
        u8(uint8_t(text.size()));
        for (const char c : text)
            u8(uint8_t(c));
        pad(pascalLength(text));
    }
    constexpr void cStringProperty(uint32_t key, std::string_view text)
    {
        header(key, cStringLength(text));
        for (const char c : text)
            u8(uint8_t(c));
        u8(0);
        pad(cStringLength(text));
    }
};
} // namespace pipl_detail

constexpr size_t effectPiplSize(const EffectRegistration& r)
{
    using namespace pipl_detail;
    return host::pipl::kHeaderSize + 12 * host::pipl::kPropertyHeaderSize + 4 /*kind*/ +
           padded(pascalLength(r.name)) + padded(pascalLength(kEffectCategory)) +
           padded(cStringLength(kEffectEntryPoint)) + 4 /*ePVR*/ + 4 /*eSVR*/ + 4 /*eVER*/ + 4 /*eINF*/ +
           4 /*eGLO*/ + 4 /*eGL2*/ + padded(pascalLength(r.matchName)) + 4 /*aeFL*/;
}

template <size_t N> constexpr std::array<uint8_t, N> buildEffectPipl(const EffectRegistration& r)
{
    pipl_detail::Writer<N> w;
    w.u16(host::pipl::kVersion);
    w.u32(0);
    w.u32(12);
    w.u32Property(host::fourCC("kind"), kEffectKind);
    w.pascalProperty(host::fourCC("name"), r.name);
    w.pascalProperty(host::fourCC("catg"), kEffectCategory);
    w.cStringProperty(host::fourCC("8664"), kEffectEntryPoint);
    w.u16PairProperty(host::fourCC("ePVR"), 2, 0);
    w.u16PairProperty(host::fourCC("eSVR"), uint16_t(kEffectApiMajor), uint16_t(kEffectApiMinor));
    w.u32Property(host::fourCC("eVER"), kEffectVersion);
    w.u16Property(host::fourCC("eINF"), 0);
    w.u32Property(host::fourCC("eGLO"), r.outFlags);
    w.u32Property(host::fourCC("eGL2"), r.outFlags2);
    w.pascalProperty(host::fourCC("eMNA"), r.matchName);
    w.u32Property(host::fourCC("aeFL"), 0);
    return w.bytes;
}

// Calls the host's registration callback once with the effect's registration.
PF_Err registerEffect(const EffectRegistration& r, void* inPtr, PF_PluginDataCB cb);
