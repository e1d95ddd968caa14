/*
 * Tests for the guarded heap, which hands pointers and handles to plug-ins, tracks each block's
 * owner and logs misuse in a Journal. Calls into a plug-in are bracketed by beginCall and endCall.
 * Guard bytes and lock balance are checked at endCall, and unlocked handles may be moved at
 * beginCall. Each test gets a fresh journal and heap, and violations() lists the ids not yet
 * declared expected.
 */
#include "core/GuardedHeap.h"

#include <cstring>
#include <gtest/gtest.h>

namespace hostsim
{
namespace
{
class GuardedHeapTest : public ::testing::Test
{
protected:
    Journal m_journal;
    // Declared after m_journal, so the journal is built first and destroyed last, outliving the
    // heap that writes to it.
    GuardedHeap m_heap{m_journal};

    // Keeps the journal's order, so tests can compare the exact sequence of ids.
    std::vector<std::string> violations() const
    {
        std::vector<std::string> ids;
        for (const auto& e : m_journal.unexpectedViolations())
            ids.push_back(e.id);
        return ids;
    }
};

TEST_F(GuardedHeapTest, BlocksAreZeroedSizedAndDisposedOnce)
{
    auto* p = static_cast<uint8_t*>(m_heap.newPtr(540, "plugin"));
    ASSERT_TRUE(p);
    // All 540 bytes count as zero: new blocks come zero-filled.
    EXPECT_EQ(std::count(p, p + 540, 0), 540);
    EXPECT_EQ(m_heap.ptrSize(p), 540u);
    void** h = m_heap.newHandle(100, "plugin");
    ASSERT_TRUE(h && *h);
    EXPECT_EQ(m_heap.handleSize(h), 100u);

    EXPECT_TRUE(m_heap.disposePtr(p));
    EXPECT_TRUE(m_heap.disposeHandle(h));
    EXPECT_TRUE(violations().empty());

    // A second dispose of either kind fails and is logged once per block, giving
    // heap.double_dispose a count of 2.
    EXPECT_FALSE(m_heap.disposePtr(p));
    EXPECT_FALSE(m_heap.disposeHandle(h));
    EXPECT_EQ(m_journal.count("heap.double_dispose"), 2u);
}

TEST_F(GuardedHeapTest, ForeignAndMismatchedBlocksAreViolations)
{
    int onStack = 0;
    // A stack address was never handed out, so both dispose and the size query refuse it as
    // foreign.
    EXPECT_FALSE(m_heap.disposePtr(&onStack));
    EXPECT_FALSE(m_heap.handleSize(reinterpret_cast<void**>(&onStack)));
    void** h = m_heap.newHandle(8, "plugin");
    // Passing a handle to disposePtr is a kind mismatch; the handle stays valid and is disposed
    // properly at the end.
    EXPECT_FALSE(m_heap.disposePtr(h));
    EXPECT_EQ(violations(), (std::vector<std::string>{"heap.foreign_pointer", "heap.foreign_handle",
                                                      "heap.kind_mismatch"}));
    EXPECT_TRUE(m_heap.disposeHandle(h));
}

TEST_F(GuardedHeapTest, WritingPastABlockIsCaughtAtTheEndOfTheCall)
{
    // Guard bytes follow the 3-byte block, so p[3] is the first byte past it.
    auto* p = static_cast<uint8_t*>(m_heap.newPtr(3, "plugin"));
    m_heap.beginCall();
    // The guard is host memory: writing it on purpose is the fault under test.
    p[3] = 0;
    // The damage is found only here, at endCall, and the entry's detail names the call passed in,
    // imGetPrefs8.
    m_heap.endCall("imGetPrefs8");
    ASSERT_EQ(violations(), (std::vector<std::string>{"heap.guard_damaged"}));
    EXPECT_NE(m_journal.entries("heap.guard_damaged")[0].detail.find("imGetPrefs8"), std::string::npos);
    p[3] = GuardedHeap::kGuardByte;
    EXPECT_TRUE(m_heap.disposePtr(p));
}

TEST_F(GuardedHeapTest, LocksMustBalanceWithinACall)
{
    void** h = m_heap.newHandle(16, "plugin");
    m_heap.beginCall();
    EXPECT_TRUE(m_heap.lockHandle(h));
    EXPECT_TRUE(m_heap.unlockHandle(h));
    m_heap.endCall("balanced");
    EXPECT_TRUE(violations().empty());

    m_heap.beginCall();
    EXPECT_TRUE(m_heap.lockHandle(h));
    // A lock taken in this call and still held at its endCall is heap.lock_unbalanced; the handle
    // stays locked until the unlock below.
    m_heap.endCall("imGetInfo8");
    EXPECT_EQ(violations(), (std::vector<std::string>{"heap.lock_unbalanced"}));
    EXPECT_TRUE(m_heap.unlockHandle(h));
    // Unlocking a handle that is not locked fails and is logged as heap.unlock_unlocked.
    EXPECT_FALSE(m_heap.unlockHandle(h));
    EXPECT_EQ(m_journal.count("heap.unlock_unlocked"), 1u);
    EXPECT_TRUE(m_heap.disposeHandle(h));
}

// Two host threads inside the plug-in at once: a handle the other call still holds is not this call's
// imbalance, but a lock still held when the last of them ends is.
TEST_F(GuardedHeapTest, OverlappingCallsBalanceTogether)
{
    void** first = m_heap.newHandle(16, "plugin");
    void** second = m_heap.newHandle(16, "plugin");
    m_heap.beginCall();
    m_heap.beginCall();
    EXPECT_TRUE(m_heap.lockHandle(first));
    EXPECT_TRUE(m_heap.lockHandle(second));
    EXPECT_TRUE(m_heap.unlockHandle(first));
    // Ending one of two overlapping calls while `second` is still locked reports nothing, because
    // another call is still running.
    m_heap.endCall("first");
    EXPECT_TRUE(violations().empty());
    EXPECT_TRUE(m_heap.unlockHandle(second));
    m_heap.endCall("second");
    EXPECT_TRUE(violations().empty());

    m_heap.beginCall();
    m_heap.beginCall();
    EXPECT_TRUE(m_heap.lockHandle(first));
    m_heap.endCall("first");
    // `first` is still locked when the last call ends, so exactly one heap.lock_unbalanced is
    // reported then.
    m_heap.endCall("second");
    EXPECT_EQ(violations(), (std::vector<std::string>{"heap.lock_unbalanced"}));
    EXPECT_TRUE(m_heap.unlockHandle(first));
    EXPECT_TRUE(m_heap.disposeHandle(first));
    EXPECT_TRUE(m_heap.disposeHandle(second));
}

TEST_F(GuardedHeapTest, LeaksAreCountedPerOwnerAndHostOwnedBlocksAreNot)
{
    void* a = m_heap.newPtr(10, "importer.prm");
    void** b = m_heap.newHandle(20, "importer.prm");
    void* c = m_heap.newPtr(30, "effect.aex");
    void* prefs = m_heap.newPtr(540, "importer.prm");
    // giveToHost takes the block out of leak accounting, yet ownerOf still reports the owner that
    // allocated it.
    EXPECT_TRUE(m_heap.giveToHost(prefs));

    auto leaks = m_heap.leaks();
    ASSERT_EQ(leaks.size(), 2u);
    // importer.prm leaks a 10-byte pointer and a 20-byte handle, 30 bytes in all; the 540-byte
    // block given to the host is not counted.
    EXPECT_EQ(leaks["importer.prm"].pointers, 1u);
    EXPECT_EQ(leaks["importer.prm"].handles, 1u);
    EXPECT_EQ(leaks["importer.prm"].bytes, 30u);
    EXPECT_EQ(leaks["effect.aex"].bytes, 30u);
    // reportLeaks returns the number of leaked blocks, 3, and logs one heap.leak entry per owner,
    // 2.
    EXPECT_EQ(m_heap.reportLeaks(), 3u);
    EXPECT_EQ(m_journal.count("heap.leak"), 2u);

    EXPECT_TRUE(m_heap.disposePtr(a));
    EXPECT_TRUE(m_heap.disposeHandle(b));
    EXPECT_TRUE(m_heap.disposePtr(c));
    EXPECT_TRUE(m_heap.leaks().empty());
    EXPECT_EQ(m_heap.ownerOf(prefs), "importer.prm");
}

TEST_F(GuardedHeapTest, HandlesKeepTheirBytesWhenMovedOrResized)
{
    void** moved = m_heap.newHandle(4, "plugin");
    void** locked = m_heap.newHandle(4, "plugin");
    std::memcpy(*moved, "abcd", 4);
    std::memcpy(*locked, "wxyz", 4);
    void* lockedPlace = *locked;
    ASSERT_TRUE(m_heap.lockHandle(locked));
    // Unlocked handles may be relocated but keep their bytes; the locked one keeps its address.
    m_heap.moveUnlockedHandles();
    EXPECT_EQ(std::memcmp(*moved, "abcd", 4), 0);
    EXPECT_EQ(*locked, lockedPlace);

    // Resizing a locked handle fails and is logged. After unlocking, growing from 4 to 8 bytes
    // keeps "wxyz" and zero-fills the rest.
    EXPECT_FALSE(m_heap.setHandleSize(locked, 8));
    EXPECT_EQ(m_journal.count("heap.resize_locked"), 1u);
    ASSERT_TRUE(m_heap.unlockHandle(locked));
    ASSERT_TRUE(m_heap.setHandleSize(locked, 8));
    EXPECT_EQ(m_heap.handleSize(locked), 8u);
    EXPECT_EQ(std::memcmp(*locked, "wxyz\0\0\0\0", 8), 0);
    EXPECT_TRUE(m_heap.disposeHandle(moved));
    EXPECT_TRUE(m_heap.disposeHandle(locked));
}

TEST_F(GuardedHeapTest, UnlockedHandlesMoveWhenACallBeginsWithNoOtherRunning)
{
    // With this on, beginCall relocates unlocked handles, but only when no other call is running.
    m_heap.moveUnlockedBetweenCalls(true);
    void** handle = m_heap.newHandle(4, "plugin");
    void** locked = m_heap.newHandle(4, "plugin");
    std::memcpy(*handle, "abcd", 4);
    ASSERT_TRUE(m_heap.lockHandle(locked));
    const void* place = *handle;
    const void* lockedPlace = *locked;
    m_heap.beginCall();
    EXPECT_NE(*handle, place);
    EXPECT_EQ(std::memcmp(*handle, "abcd", 4), 0);
    EXPECT_EQ(*locked, lockedPlace);
    // A call that begins while another runs (a render on another thread) moves nothing under it.
    const void* during = *handle;
    // The inner beginCall starts while the outer call runs, so the handle stays where it was.
    m_heap.beginCall();
    EXPECT_EQ(*handle, during);
    m_heap.endCall("inner");
    m_heap.endCall("outer");
    ASSERT_TRUE(m_heap.unlockHandle(locked));
    EXPECT_TRUE(m_heap.disposeHandle(handle));
    EXPECT_TRUE(m_heap.disposeHandle(locked));
    EXPECT_TRUE(violations().empty());
}

TEST_F(GuardedHeapTest, AllocationFaults)
{
    // The second allocation fails whether it is a pointer or a handle, so both kinds count toward
    // the number; the third succeeds.
    m_heap.failAllocationOnCall(2);
    void* first = m_heap.newPtr(1, "plugin");
    EXPECT_TRUE(first);
    EXPECT_FALSE(m_heap.newHandle(1, "plugin"));
    void* third = m_heap.newPtr(1, "plugin");
    EXPECT_TRUE(third);
    // Sizes above 100 are refused; exactly 100 still succeeds.
    m_heap.failAllocationAbove(100);
    EXPECT_FALSE(m_heap.newPtr(101, "plugin"));
    void* small = m_heap.newPtr(100, "plugin");
    EXPECT_TRUE(small);
    for (void* p : {first, third, small})
        EXPECT_TRUE(m_heap.disposePtr(p));
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(GuardedHeapTest, DisposedBytesArePoisoned)
{
    // volatile keeps the read from being optimised away. Under AddressSanitizer, the disposed
    // bytes are poisoned, so the read must die with use-after-poison.
    auto* p = static_cast<volatile uint8_t*>(m_heap.newPtr(32, "plugin"));
    ASSERT_TRUE(m_heap.disposePtr(const_cast<uint8_t*>(p)));
    EXPECT_DEATH((void)p[0], "use-after-poison");
}
#endif
} // namespace
} // namespace hostsim
