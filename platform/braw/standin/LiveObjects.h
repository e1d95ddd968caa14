#pragma once
// Counts the stand-in's live objects by kind, so tests of the engine can see leaked references.
#include <atomic>
#include <cstdint>

namespace corvanta::braw
{
enum class ObjectKind : uint32_t
{
    Codec,
    Clip,
    Frame,
    Job,
    Image,
    Attributes,
    Iterator,
    Device,
    Count,
};

std::atomic<int64_t>& liveObjectCounter(ObjectKind kind);
int64_t liveObjectTotal();

// A member that counts its owner while it lives.
template <ObjectKind Kind> class LiveObject
{
public:
    LiveObject() { liveObjectCounter(Kind).fetch_add(1, std::memory_order_relaxed); }
    LiveObject(const LiveObject&) : LiveObject() {}
    LiveObject& operator=(const LiveObject&) = default;
    ~LiveObject() { liveObjectCounter(Kind).fetch_sub(1, std::memory_order_relaxed); }
};
} // namespace corvanta::braw
