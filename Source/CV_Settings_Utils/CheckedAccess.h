#pragma once
// Indexed reads of the settings model's lists. Users see the texts of these errors in the effect's message
// box, so they keep the texts the product has always shown, whatever the standard library prints.
#include <cstddef>
#include <span>
#include <stdexcept>

template <typename T, size_t N> T& arrayAt(T (&items)[N], size_t index)
{
    if (index >= N)
        throw std::out_of_range("invalid array<T, N> subscript");
    return items[index];
}

template <typename T> const T& listAt(std::span<const T> items, size_t index)
{
    if (index >= items.size())
        throw std::out_of_range("invalid vector subscript");
    return items[index];
}
