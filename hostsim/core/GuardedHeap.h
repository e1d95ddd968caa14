#pragma once
// The host's memory behind its memory functions and handle suites. Every block carries a header (magic,
// owner module, kind, exact size, lock count, allocation and call numbers) and trailing guard bytes, so a
// damaged, foreign or twice-disposed block is caught at the call that touches it. Freed blocks stay in a
// quarantine, poisoned under AddressSanitizer, so a late use shows.
#include "Journal.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hostsim
{
enum class BlockKind : uint32_t
{
    Pointer = 1,
    Handle = 2,
};

struct LeakCount
{
    size_t pointers = 0;
    size_t handles = 0;
    size_t bytes = 0;
};

class GuardedHeap
{
public:
    static constexpr size_t kGuardSize = 16;
    static constexpr uint8_t kGuardByte = 0xFD;

    explicit GuardedHeap(Journal& journal);
    ~GuardedHeap();
    GuardedHeap(const GuardedHeap&) = delete;
    GuardedHeap& operator=(const GuardedHeap&) = delete;

    // Null when a fault refuses the allocation. New bytes are zero, as the hosts' memory functions give.
    void* newPtr(size_t size, const std::string& owner);
    void** newHandle(size_t size, const std::string& owner);
    // False, with a violation journalled, for a null, foreign, damaged or already disposed block.
    bool disposePtr(void* pointer);
    bool disposeHandle(void** handle);
    std::optional<size_t> ptrSize(const void* pointer);
    std::optional<size_t> handleSize(void** handle);
    // Grows or shrinks a handle's block, keeping its bytes; the master pointer changes.
    bool setHandleSize(void** handle, size_t size);
    bool lockHandle(void** handle);
    bool unlockHandle(void** handle);

    bool isLivePtr(const void* pointer) const;
    bool isLiveHandle(void** handle) const;
    std::optional<std::string> ownerOf(const void* pointerOrHandle) const;
    // Ownership passes to the host: the block no longer counts as the plug-in's leak.
    bool giveToHost(const void* pointerOrHandle);

    // Faults: refuse the n-th allocation (1-based, counting pointers and handles together), or any
    // allocation above a size.
    void failAllocationOnCall(uint64_t n) { m_failOnCall = n; }
    void failAllocationAbove(size_t size) { m_failAbove = size; }

    // Calls into a plug-in: lock counts must balance between begin and end, and the guards of every live
    // block are checked again at the end. Calls from several host threads that overlap are checked as one:
    // from the first begin to the last end, when no other call can hold a handle locked.
    void beginCall();
    void endCall(const std::string& what);
    // Moves the bytes of every unlocked handle to a new place, as a host compacting its heap may do.
    void moveUnlockedHandles();
    // With this set, every call that begins while no other runs first moves every unlocked handle: a
    // plug-in that kept a handle's contents pointer from one call to the next reads freed memory.
    void moveUnlockedBetweenCalls(bool enabled) { m_moveBetweenCalls = enabled; }
    // Checks the guards of every live block; returns the number found damaged.
    size_t checkGuards();

    // Live blocks per owner module that the host does not own.
    std::map<std::string, LeakCount> leaks() const;
    // Journals one `heap.leak` violation per module with leaked blocks; returns their total number.
    size_t reportLeaks();

private:
    struct Header;
    struct Block
    {
        Header* header;
        void** master; // for handles
    };
    Header* allocate(size_t size, BlockKind kind, const std::string& owner);
    bool refuse(size_t size);
    void retire(Header* header);
    void moveUnlockedLocked();
    bool guardIntact(const Header* header) const;
    Header* findPointer(const void* pointer, const char* what);
    Header* findHandle(void** handle, const char* what);

    Journal& m_journal;
    mutable std::mutex m_mutex;
    std::map<const void*, Header*> m_pointers;   // user bytes -> header
    std::map<void**, Header*> m_handles;         // master pointer -> header
    std::map<const void*, BlockKind> m_disposed; // addresses given out and disposed since
    std::deque<Header*> m_quarantine;
    size_t m_quarantineBytes = 0;
    std::vector<std::string> m_owners; // owner names, indexed from headers
    std::map<void**, int32_t> m_locksAtBegin;
    uint64_t m_allocations = 0;
    uint64_t m_calls = 0;
    uint32_t m_activeCalls = 0;
    bool m_moveBetweenCalls = false;
    uint64_t m_failOnCall = 0;
    size_t m_failAbove = SIZE_MAX;
};
} // namespace hostsim
