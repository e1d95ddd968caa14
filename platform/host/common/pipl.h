#pragma once
// The PiPL resource of an effect plug-in, in the layout After Effects reads on Windows: a 16-bit version 1,
// a 32-bit reserved 0 and a 32-bit property count, then the properties. Each property is the vendor code
// '8BIM', a four-character key, a 32-bit id 0, a 32-bit length and the data padded to a multiple of 4.
// ours: every number is little-endian, four-character codes included (stored as their high-byte-first
// value); on Linux the bytes live in the ELF section `.pipl` of the plug-in.
#include "fourcc.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::pipl
{
constexpr uint32_t kVendor = fourCC("8BIM");
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderSize = 10;
constexpr size_t kPropertyHeaderSize = 16;
constexpr const char* kSectionName = ".pipl"; // ours

struct Property
{
    uint32_t key = 0;
    std::vector<uint8_t> data;
};

namespace detail
{
inline void putU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
inline uint32_t getU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t getU16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
} // namespace detail

inline Property u32Property(uint32_t key, uint32_t value)
{
    Property p{key, {}};
    detail::putU32(p.data, value);
    return p;
}
inline Property u16Property(uint32_t key, uint16_t value)
{
    Property p{key, {}};
    detail::putU16(p.data, value);
    return p;
}
inline Property u16PairProperty(uint32_t key, uint16_t first, uint16_t second)
{
    Property p{key, {}};
    detail::putU16(p.data, first);
    detail::putU16(p.data, second);
    return p;
}
// A length byte then the characters; texts over 255 bytes cannot be stored and are cut.
inline Property pascalProperty(uint32_t key, std::string_view text)
{
    const size_t n = text.size() < 255 ? text.size() : 255;
    Property p{key, {uint8_t(n)}};
    p.data.insert(p.data.end(), text.begin(), text.begin() + long(n));
    return p;
}
inline Property cStringProperty(uint32_t key, std::string_view text)
{
    Property p{key, std::vector<uint8_t>(text.begin(), text.end())};
    p.data.push_back(0);
    return p;
}

inline std::vector<uint8_t> write(const std::vector<Property>& properties)
{
    std::vector<uint8_t> out;
    detail::putU16(out, kVersion);
    detail::putU32(out, 0);
    detail::putU32(out, uint32_t(properties.size()));
    for (const auto& p : properties)
    {
        detail::putU32(out, kVendor);
        detail::putU32(out, p.key);
        detail::putU32(out, 0);
        detail::putU32(out, uint32_t(p.data.size()));
        out.insert(out.end(), p.data.begin(), p.data.end());
        out.resize(out.size() + (4 - p.data.size() % 4) % 4, 0);
    }
    return out;
}

// Parses the resource as a host does; nullopt with `error` set when it is damaged.
inline std::optional<std::vector<Property>> read(const uint8_t* bytes, size_t size, std::string& error)
{
    if (size < kHeaderSize)
    {
        error = "PiPL shorter than its header";
        return std::nullopt;
    }
    if (detail::getU16(bytes) != kVersion)
    {
        error = "PiPL version is not 1";
        return std::nullopt;
    }
    const uint32_t count = detail::getU32(bytes + 6);
    std::vector<Property> properties;
    size_t at = kHeaderSize;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (size - at < kPropertyHeaderSize)
        {
            error = "PiPL property " + std::to_string(i) + " runs past the end";
            return std::nullopt;
        }
        if (detail::getU32(bytes + at) != kVendor)
        {
            error = "PiPL property " + std::to_string(i) + " has no '8BIM' vendor code";
            return std::nullopt;
        }
        Property p;
        p.key = detail::getU32(bytes + at + 4);
        const uint32_t length = detail::getU32(bytes + at + 12);
        at += kPropertyHeaderSize;
        const size_t padded = size_t(length) + (4 - length % 4) % 4;
        if (size - at < padded)
        {
            error = "PiPL property '" + fourCCText(p.key) + "' data runs past the end";
            return std::nullopt;
        }
        p.data.assign(bytes + at, bytes + at + length);
        at += padded;
        properties.push_back(std::move(p));
    }
    return properties;
}

inline const Property* find(const std::vector<Property>& properties, uint32_t key)
{
    for (const auto& p : properties)
        if (p.key == key)
            return &p;
    return nullptr;
}
inline std::optional<std::string> pascalText(const Property& p)
{
    if (p.data.empty() || p.data[0] > p.data.size() - 1)
        return std::nullopt;
    return std::string(p.data.begin() + 1, p.data.begin() + 1 + p.data[0]);
}
inline std::optional<std::string> cStringText(const Property& p)
{
    for (size_t i = 0; i < p.data.size(); ++i)
        if (p.data[i] == 0)
            return std::string(p.data.begin(), p.data.begin() + long(i));
    return std::nullopt;
}
inline std::optional<uint32_t> u32Value(const Property& p)
{
    if (p.data.size() != 4)
        return std::nullopt;
    return detail::getU32(p.data.data());
}
inline std::optional<uint16_t> u16Value(const Property& p)
{
    if (p.data.size() != 2)
        return std::nullopt;
    return detail::getU16(p.data.data());
}
inline std::optional<std::pair<uint16_t, uint16_t>> u16PairValue(const Property& p)
{
    if (p.data.size() != 4)
        return std::nullopt;
    return std::pair{detail::getU16(p.data.data()), detail::getU16(p.data.data() + 2)};
}
} // namespace host::pipl
