/*
 * Serves plug-in pointer and handle blocks from calloc, each laid out as a header, the user bytes
 * and a run of guard bytes, and checks every later use against maps of live blocks. Live pointers
 * are keyed by their user bytes, and live handles by a separately allocated master pointer.
 * Disposed addresses go to `m_disposed` and their blocks to a size-capped quarantine, so late uses
 * are told apart from foreign ones. `beginCall` and `endCall` bracket host calls: the outermost
 * pair snapshots and compares handle lock counts and may move unlocked handles. Public methods
 * take `m_mutex`, and the private helpers run under it.
 */
#include "GuardedHeap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// With AddressSanitizer, retired bytes are poisoned so that any access to them is reported at
// once.
#define HOSTSIM_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define HOSTSIM_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
// Without AddressSanitizer the macros only evaluate their arguments.
#define HOSTSIM_POISON(address, size) ((void)(address), (void)(size))
#define HOSTSIM_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace hostsim
{
namespace
{
constexpr uint64_t kLiveMagic = 0x484F535453494D31;  // "HOSTSIM1"
constexpr uint64_t kFreedMagic = 0x46524545444D454D; // "FREEDMEM"
// The quarantine holds at most 256 << 20 bytes of retired blocks, headers included, before the
// oldest blocks are freed.
constexpr size_t kQuarantineLimit = size_t(256) << 20;

std::string describe(const void* address)
{
    std::ostringstream text;
    text << address;
    return text.str();
}
} // namespace

// The ten fields total 64 bytes, a multiple of 16, so the user bytes placed after the header keep
// that alignment.
struct alignas(16) GuardedHeap::Header
{
    uint64_t magic;
    uint32_t kind;
    // Index into `m_owners`, so each owner name is stored once.
    uint32_t owner;
    uint64_t size;
    int32_t locks;
    uint32_t hostOwned;
    uint64_t allocation;
    uint64_t call;
    // Null for pointer blocks and for handle blocks that were replaced by a resize or a move.
    void** master;
    uint64_t reserved;

    // The user bytes follow the header at a 16-byte boundary, as malloc aligns them.
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

GuardedHeap::GuardedHeap(Journal& journal) : m_journal(journal) {}

GuardedHeap::~GuardedHeap()
{
    // Quarantined blocks are unpoisoned before they are freed. Moved-out blocks have a null
    // master, which delete ignores.
    for (auto& [pointer, header] : m_pointers)
        std::free(header);
    for (auto& [master, header] : m_handles)
    {
        std::free(header);
        delete master;
    }
    for (Header* header : m_quarantine)
    {
        HOSTSIM_UNPOISON(header, sizeof(Header) + header->size + kGuardSize);
        delete header->master;
        std::free(header);
    }
}

bool GuardedHeap::refuse(size_t size)
{
    // Every allocation attempt, resizes included, advances the count compared with `m_failOnCall`.
    // A request is refused on that exact attempt or when its size exceeds `m_failAbove`.
    ++m_allocations;
    return m_allocations == m_failOnCall || size > m_failAbove;
}

GuardedHeap::Header* GuardedHeap::allocate(size_t size, BlockKind kind, const std::string& owner)
{
    // calloc zeroes the block, so `locks`, `hostOwned`, `master` and the user bytes all start at
    // 0.
    auto* header = static_cast<Header*>(std::calloc(1, sizeof(Header) + size + kGuardSize));
    if (!header)
        return nullptr;
    // Owner names are found by linear search and only ever appended, so a stored index stays
    // valid.
    auto found = std::find(m_owners.begin(), m_owners.end(), owner);
    if (found == m_owners.end())
        found = m_owners.insert(m_owners.end(), owner);
    header->magic = kLiveMagic;
    header->kind = uint32_t(kind);
    header->owner = uint32_t(found - m_owners.begin());
    header->size = size;
    header->allocation = m_allocations;
    header->call = m_calls;
    std::memset(header->bytes() + size, kGuardByte, kGuardSize);
    return header;
}

void* GuardedHeap::newPtr(size_t size, const std::string& owner)
{
    std::lock_guard lock(m_mutex);
    if (refuse(size))
        return nullptr;
    Header* header = allocate(size, BlockKind::Pointer, owner);
    if (!header)
        return nullptr;
    m_pointers[header->bytes()] = header;
    // A new block at an address still marked as disposed is live again, so that mark is dropped.
    m_disposed.erase(header->bytes());
    return header->bytes();
}

void** GuardedHeap::newHandle(size_t size, const std::string& owner)
{
    std::lock_guard lock(m_mutex);
    if (refuse(size))
        return nullptr;
    Header* header = allocate(size, BlockKind::Handle, owner);
    if (!header)
        return nullptr;
    // The master pointer is its own allocation, so the handle value stays the same when the block
    // behind it is replaced.
    header->master = new void*(header->bytes());
    m_handles[header->master] = header;
    m_disposed.erase(header->master);
    return header->master;
}

bool GuardedHeap::guardIntact(const Header* header) const
{
    const uint8_t* guard = header->bytes() + header->size;
    return std::all_of(guard, guard + kGuardSize, [](uint8_t b) { return b == kGuardByte; });
}

GuardedHeap::Header* GuardedHeap::findPointer(const void* pointer, const char* what)
{
    auto found = m_pointers.find(pointer);
    if (found != m_pointers.end())
    {
        Header* header = found->second;
        // A hit in the live map is returned even when its header or guard is damaged; the damage
        // is only journaled.
        if (header->magic != kLiveMagic)
            m_journal.violation("heap.damaged_header", std::string(what) + " " + describe(pointer));
        else if (!guardIntact(header))
            m_journal.violation("heap.guard_damaged", std::string(what) + " " + describe(pointer));
        return header;
    }
    // A miss is classified as a disposed address, a handle passed where a pointer belongs, or an
    // address this heap never gave out.
    if (m_disposed.contains(pointer))
        m_journal.violation("heap.use_after_dispose",
                            std::string(what) + " on disposed " + describe(pointer));
    else if (m_handles.contains(static_cast<void**>(const_cast<void*>(pointer))))
        m_journal.violation("heap.kind_mismatch", std::string(what) + " given a handle " + describe(pointer));
    else
        m_journal.violation("heap.foreign_pointer", std::string(what) + " " + describe(pointer));
    return nullptr;
}

GuardedHeap::Header* GuardedHeap::findHandle(void** handle, const char* what)
{
    auto found = m_handles.find(handle);
    if (found != m_handles.end())
    {
        Header* header = found->second;
        if (header->magic != kLiveMagic)
            m_journal.violation("heap.damaged_header", std::string(what) + " " + describe(handle));
        else if (!guardIntact(header))
            m_journal.violation("heap.guard_damaged", std::string(what) + " " + describe(handle));
        return header;
    }
    if (m_disposed.contains(handle))
        m_journal.violation("heap.use_after_dispose", std::string(what) + " on disposed " + describe(handle));
    else if (m_pointers.contains(handle))
        m_journal.violation("heap.kind_mismatch", std::string(what) + " given a pointer " + describe(handle));
    else
        m_journal.violation("heap.foreign_handle", std::string(what) + " " + describe(handle));
    return nullptr;
}

void GuardedHeap::retire(Header* header)
{
    header->magic = kFreedMagic;
    const size_t total = sizeof(Header) + header->size + kGuardSize;
    // Only the user bytes and the guard are poisoned, so the header stays readable for eviction
    // and for the destructor.
    HOSTSIM_POISON(header->bytes(), header->size + kGuardSize);
    m_quarantine.push_back(header);
    m_quarantineBytes += total;
    // Frees the oldest blocks until the total is back under the limit; a single block larger than
    // the limit is freed at once. Dropping a block's disposed mark makes a later use of that
    // address report as foreign.
    while (m_quarantineBytes > kQuarantineLimit && !m_quarantine.empty())
    {
        Header* oldest = m_quarantine.front();
        m_quarantine.pop_front();
        HOSTSIM_UNPOISON(oldest->bytes(), oldest->size + kGuardSize);
        m_quarantineBytes -= sizeof(Header) + oldest->size + kGuardSize;
        // Handles were marked under their master and pointers under their bytes. A resized or
        // moved block has a null master, so the live handle's master is left alone.
        m_disposed.erase(oldest->master ? static_cast<const void*>(oldest->master) : oldest->bytes());
        delete oldest->master;
        std::free(oldest);
    }
}

bool GuardedHeap::disposePtr(void* pointer)
{
    std::lock_guard lock(m_mutex);
    // A null pointer is accepted and does nothing.
    if (!pointer)
        return true;
    // This check runs before `findPointer`, so a second dispose is reported as a double dispose
    // rather than a use after dispose.
    if (!m_pointers.contains(pointer) && m_disposed.contains(pointer))
    {
        m_journal.violation("heap.double_dispose", "pointer " + describe(pointer));
        return false;
    }
    Header* header = findPointer(pointer, "disposePtr");
    if (!header)
        return false;
    m_pointers.erase(pointer);
    m_disposed[pointer] = BlockKind::Pointer;
    retire(header);
    return true;
}

bool GuardedHeap::disposeHandle(void** handle)
{
    std::lock_guard lock(m_mutex);
    if (!handle)
        return true;
    if (!m_handles.contains(handle) && m_disposed.contains(handle))
    {
        m_journal.violation("heap.double_dispose", "handle " + describe(handle));
        return false;
    }
    Header* header = findHandle(handle, "disposeHandle");
    if (!header)
        return false;
    m_handles.erase(handle);
    // Drops the lock snapshot, so a later handle given the same master address does not start from
    // it.
    m_locksAtBegin.erase(handle);
    m_disposed[handle] = BlockKind::Handle;
    // The master pointer stays allocated (and pointing nowhere useful) so a late use reads a stale value
    // instead of freed memory; it is released with the quarantined block.
    *handle = nullptr;
    retire(header);
    return true;
}

std::optional<size_t> GuardedHeap::ptrSize(const void* pointer)
{
    std::lock_guard lock(m_mutex);
    const Header* header = findPointer(pointer, "getPtrSize");
    return header ? std::optional<size_t>(header->size) : std::nullopt;
}

std::optional<size_t> GuardedHeap::handleSize(void** handle)
{
    std::lock_guard lock(m_mutex);
    const Header* header = findHandle(handle, "getHandleSize");
    return header ? std::optional<size_t>(header->size) : std::nullopt;
}

bool GuardedHeap::setHandleSize(void** handle, size_t size)
{
    std::lock_guard lock(m_mutex);
    Header* old = findHandle(handle, "setHandleSize");
    if (!old)
        return false;
    // A locked handle is never resized, because its block must stay at its address.
    if (old->locks > 0)
    {
        m_journal.violation("heap.resize_locked", "setHandleSize on a locked handle " + describe(handle));
        return false;
    }
    // Resizing always allocates a new block, so it counts as an allocation attempt and can be
    // refused like one.
    if (refuse(size))
        return false;
    Header* header = allocate(size, BlockKind::Handle, m_owners[old->owner]);
    if (!header)
        return false;
    // Copies the shorter of the two sizes. Shrinking from 100 to 40 keeps the first 40 bytes;
    // growing from 40 to 100 keeps 40 bytes and leaves the other 60 zeroed by calloc.
    std::memcpy(header->bytes(), old->bytes(), std::min<size_t>(size, old->size));
    header->hostOwned = old->hostOwned;
    header->master = handle;
    *handle = header->bytes();
    m_handles[handle] = header;
    // Clearing `master` keeps eviction from deleting the master pointer, which the new block still
    // uses.
    old->master = nullptr;
    retire(old);
    return true;
}

bool GuardedHeap::lockHandle(void** handle)
{
    std::lock_guard lock(m_mutex);
    Header* header = findHandle(handle, "lockHandle");
    if (!header)
        return false;
    ++header->locks;
    return true;
}

bool GuardedHeap::unlockHandle(void** handle)
{
    std::lock_guard lock(m_mutex);
    Header* header = findHandle(handle, "unlockHandle");
    if (!header)
        return false;
    if (header->locks == 0)
    {
        m_journal.violation("heap.unlock_unlocked", describe(handle));
        return false;
    }
    --header->locks;
    return true;
}

bool GuardedHeap::isLivePtr(const void* pointer) const
{
    std::lock_guard lock(m_mutex);
    return m_pointers.contains(pointer);
}

bool GuardedHeap::isLiveHandle(void** handle) const
{
    std::lock_guard lock(m_mutex);
    return m_handles.contains(handle);
}

std::optional<std::string> GuardedHeap::ownerOf(const void* pointerOrHandle) const
{
    std::lock_guard lock(m_mutex);
    if (auto p = m_pointers.find(pointerOrHandle); p != m_pointers.end())
        return m_owners[p->second->owner];
    if (auto h = m_handles.find(static_cast<void**>(const_cast<void*>(pointerOrHandle)));
        h != m_handles.end())
        return m_owners[h->second->owner];
    return std::nullopt;
}

bool GuardedHeap::giveToHost(const void* pointerOrHandle)
{
    std::lock_guard lock(m_mutex);
    if (auto p = m_pointers.find(pointerOrHandle); p != m_pointers.end())
    {
        p->second->hostOwned = 1;
        return true;
    }
    if (auto h = m_handles.find(static_cast<void**>(const_cast<void*>(pointerOrHandle)));
        h != m_handles.end())
    {
        h->second->hostOwned = 1;
        return true;
    }
    return false;
}

void GuardedHeap::beginCall()
{
    std::lock_guard lock(m_mutex);
    ++m_calls;
    // `m_calls` counts every call, nested ones included. Only the outermost call moves handles and
    // takes the lock snapshot.
    if (m_activeCalls++ > 0)
        return;
    // The move runs before the snapshot, so any pointer a plug-in kept from an unlocked handle now
    // points into quarantine.
    if (m_moveBetweenCalls)
        moveUnlockedLocked();
    m_locksAtBegin.clear();
    for (const auto& [master, header] : m_handles)
        m_locksAtBegin[master] = header->locks;
}

void GuardedHeap::endCall(const std::string& what)
{
    std::lock_guard lock(m_mutex);
    // Lock balance is checked only when the outermost call ends; a handle created during the call
    // counts from 0. For example, 1 lock at the start and 3 at the end journals "locked 2 times",
    // and fewer locks than at the start gives a negative count.
    if (m_activeCalls > 0 && --m_activeCalls == 0)
    {
        for (const auto& [master, header] : m_handles)
        {
            const auto before = m_locksAtBegin.find(master);
            const int32_t start = before == m_locksAtBegin.end() ? 0 : before->second;
            if (header->locks != start)
                m_journal.violation("heap.lock_unbalanced",
                                    what + " left handle " + describe(master) + " locked " +
                                        std::to_string(header->locks - start) + " times");
        }
        m_locksAtBegin.clear();
    }
    // Guards are checked at the end of every call, nested or not.
    for (const auto& [pointer, header] : m_pointers)
        if (!guardIntact(header))
            m_journal.violation("heap.guard_damaged", what + " wrote past pointer " + describe(pointer));
    for (const auto& [master, header] : m_handles)
        if (!guardIntact(header))
            m_journal.violation("heap.guard_damaged", what + " wrote past handle " + describe(master));
}

void GuardedHeap::moveUnlockedHandles()
{
    std::lock_guard lock(m_mutex);
    moveUnlockedLocked();
}

// Runs with `m_mutex` held. Each unlocked handle gets a new block with the same bytes, owner, host
// ownership and allocation number. The master is redirected, and the map entry is rewritten
// through the reference `old`. If allocation fails, the handle stays where it is; moves bypass
// `refuse` and are not counted.
void GuardedHeap::moveUnlockedLocked()
{
    for (auto& [master, old] : m_handles)
    {
        if (old->locks > 0)
            continue;
        Header* header = allocate(old->size, BlockKind::Handle, m_owners[old->owner]);
        if (!header)
            continue;
        std::memcpy(header->bytes(), old->bytes(), old->size);
        header->hostOwned = old->hostOwned;
        header->allocation = old->allocation;
        header->master = master;
        *master = header->bytes();
        old->master = nullptr;
        retire(old);
        old = header;
    }
}

size_t GuardedHeap::checkGuards()
{
    std::lock_guard lock(m_mutex);
    size_t damaged = 0;
    for (const auto& [pointer, header] : m_pointers)
        if (!guardIntact(header))
        {
            ++damaged;
            m_journal.violation("heap.guard_damaged", "pointer " + describe(pointer));
        }
    for (const auto& [master, header] : m_handles)
        if (!guardIntact(header))
        {
            ++damaged;
            m_journal.violation("heap.guard_damaged", "handle " + describe(master));
        }
    return damaged;
}

// Groups live blocks by owner, leaving out blocks marked with `giveToHost`.
std::map<std::string, LeakCount> GuardedHeap::leaks() const
{
    std::lock_guard lock(m_mutex);
    std::map<std::string, LeakCount> found;
    for (const auto& [pointer, header] : m_pointers)
        if (!header->hostOwned)
        {
            auto& count = found[m_owners[header->owner]];
            ++count.pointers;
            count.bytes += header->size;
        }
    for (const auto& [master, header] : m_handles)
        if (!header->hostOwned)
        {
            auto& count = found[m_owners[header->owner]];
            ++count.handles;
            count.bytes += header->size;
        }
    return found;
}

// Journals one leak per owner and returns the number of leaked blocks, not bytes; it locks only
// inside `leaks`.
size_t GuardedHeap::reportLeaks()
{
    size_t total = 0;
    for (const auto& [owner, count] : leaks())
    {
        total += count.pointers + count.handles;
        m_journal.violation("heap.leak", owner + ": " + std::to_string(count.pointers) + " pointers, " +
                                             std::to_string(count.handles) + " handles, " +
                                             std::to_string(count.bytes) + " bytes");
    }
    return total;
}
} // namespace hostsim
