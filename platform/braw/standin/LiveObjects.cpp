/*
 * Holds one atomic counter per object kind, indexed by the enum's value, and sums them for the
 * total.
 */
#include "braw/standin/LiveObjects.h"

#include <array>

namespace corvanta::braw
{
namespace
{
std::array<std::atomic<int64_t>, static_cast<size_t>(ObjectKind::Count)> g_counters{};
}

std::atomic<int64_t>& liveObjectCounter(ObjectKind kind)
{
    return g_counters[static_cast<size_t>(kind)];
}

int64_t liveObjectTotal()
{
    int64_t total = 0;
    for (const auto& counter : g_counters)
    {
        // Relaxed loads give a snapshot that can miss changes made while the loop runs.
        total += counter.load(std::memory_order_relaxed);
    }
    return total;
}
} // namespace corvanta::braw
