/*
 * Implements the BSTR calls over one malloc'd block that holds a uint32 byte count, then the
 * characters, then a zero terminator. A BSTR points at the characters, so SysStringLen reads the
 * count just before them and SysFreeString frees from that earlier address.
 */
#pragma once
// BSTR: a wide string preceded by its byte length, allocated with malloc so that any module linked
// against this header can free what another module allocated.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

using BSTR = wchar_t*;
using OLECHAR = wchar_t;

namespace corvanta::com::detail
{
using BstrLength = uint32_t;
}

inline BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length)
{
    using corvanta::com::detail::BstrLength;
    // Rejects lengths whose byte count would not fit in 32 bits; the -1 leaves room for the
    // terminator.
    if (length > (UINT32_MAX - sizeof(BstrLength)) / sizeof(OLECHAR) - 1)
    {
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(
        std::malloc(sizeof(BstrLength) + (static_cast<size_t>(length) + 1) * sizeof(OLECHAR)));
    if (block == nullptr)
    {
        return nullptr;
    }
    // The stored count is in bytes; SysStringLen divides it back into characters, so embedded
    // zeros stay part of the length.
    const BstrLength bytes = length * sizeof(OLECHAR);
    std::memcpy(block, &bytes, sizeof(bytes));
    auto* chars = reinterpret_cast<OLECHAR*>(block + sizeof(BstrLength));
    if (text != nullptr)
    {
        std::memcpy(chars, text, static_cast<size_t>(length) * sizeof(OLECHAR));
    }
    else
    {
        // A null text yields length zero characters, still terminated.
        std::memset(chars, 0, static_cast<size_t>(length) * sizeof(OLECHAR));
    }
    chars[length] = L'\0';
    return chars;
}

inline BSTR SysAllocString(const OLECHAR* text)
{
    if (text == nullptr)
    {
        return nullptr;
    }
    // A null text returns null, not an empty string.
    return SysAllocStringLen(text, static_cast<uint32_t>(std::wcslen(text)));
}

inline uint32_t SysStringLen(BSTR text)
{
    using corvanta::com::detail::BstrLength;
    if (text == nullptr)
    {
        return 0;
    }
    BstrLength bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - sizeof(BstrLength), sizeof(bytes));
    return bytes / sizeof(OLECHAR);
}

inline void SysFreeString(BSTR text)
{
    using corvanta::com::detail::BstrLength;
    if (text != nullptr)
    {
        std::free(reinterpret_cast<unsigned char*>(text) - sizeof(BstrLength));
    }
}
