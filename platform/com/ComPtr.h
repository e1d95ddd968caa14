/*
 * Provides owners for COM-style references, BSTRs and VARIANTs. ComPtr's plain constructor adds a
 * reference, adopt does not, and reset or the destructor gives it back; detach hands the reference
 * to the caller instead. ComPtr assignment takes its argument by value and swaps, so the old
 * object is released when that temporary dies, and self-assignment just swaps equal pointers.
 * UniqueBstr and UniqueVariant can only be moved.
 */
#pragma once
// RAII holders for COM references, BSTRs and VARIANTs.
#include "com/Bstr.h"
#include "com/Unknown.h"
#include "com/Variant.h"

#include <string>
#include <string_view>
#include <utility>

namespace corvanta::com
{
// Holds one counted reference; adopt() takes over a reference the caller already owns.
template <typename T> class ComPtr
{
public:
    ComPtr() = default;
    ComPtr(T* object) : m_object(object)
    {
        if (m_object != nullptr)
        {
            m_object->AddRef();
        }
    }
    // Delegates to the raw-pointer constructor, so the copy adds its own reference.
    ComPtr(const ComPtr& other) : ComPtr(other.m_object) {}
    ComPtr(ComPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ~ComPtr() { reset(); }

    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    static ComPtr adopt(T* object)
    {
        ComPtr holder;
        holder.m_object = object;
        return holder;
    }

    void reset()
    {
        // Clears the member before Release, so a Release that reaches this holder again finds it
        // empty.
        if (T* object = std::exchange(m_object, nullptr))
        {
            object->Release();
        }
    }

    // For out parameters: releases what is held and hands out the slot.
    T** put()
    {
        // Releases first, so filling an already-used holder does not leak its old reference.
        reset();
        return &m_object;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

    T* detach() { return std::exchange(m_object, nullptr); }
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// Owns one BSTR.
class UniqueBstr
{
public:
    UniqueBstr() = default;
    explicit UniqueBstr(std::wstring_view text)
        : m_text(SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size())))
    {
    }
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;
    UniqueBstr(UniqueBstr&& other) noexcept : m_text(std::exchange(other.m_text, nullptr)) {}
    UniqueBstr& operator=(UniqueBstr&& other) noexcept
    {
        // The old BSTR moves into other and is freed when other is destroyed.
        std::swap(m_text, other.m_text);
        return *this;
    }
    ~UniqueBstr() { SysFreeString(m_text); }

    BSTR* put()
    {
        // Frees the held string first, so reusing the holder as an out parameter does not leak.
        SysFreeString(std::exchange(m_text, nullptr));
        return &m_text;
    }
    BSTR get() const { return m_text; }
    BSTR detach() { return std::exchange(m_text, nullptr); }
    // Uses SysStringLen rather than the terminator, so text with embedded zeros is copied whole.
    std::wstring str() const { return m_text ? std::wstring(m_text, SysStringLen(m_text)) : std::wstring(); }

private:
    BSTR m_text = nullptr;
};

// Owns one VARIANT and clears it when it goes.
class UniqueVariant
{
public:
    // Starts as VT_EMPTY, so the destructor's VariantClear has nothing to free if the value was
    // never filled.
    UniqueVariant() { VariantInit(&m_value); }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;
    ~UniqueVariant() { VariantClear(&m_value); }

    VARIANT* get() { return &m_value; }
    const VARIANT& operator*() const { return m_value; }
    const VARIANT* operator->() const { return &m_value; }

private:
    VARIANT m_value;
};
} // namespace corvanta::com
