/*
 * Tests for the watchdog. guard returns a scope, and a scope that outlives the limit logs
 * entry.hang with the guarded name and calls a handler. The default handler ends the process with
 * exit code 1 and prints the journal's tail.
 */
#include "core/Watchdog.h"

#include <atomic>
#include <gtest/gtest.h>

namespace hostsim
{
namespace
{
TEST(Watchdog, QuickCallsPassUnnoticed)
{
    Journal journal;
    // With a 60-second limit, a hundred short scopes must never trigger.
    Watchdog dog(journal, std::chrono::seconds(60));
    for (int i = 0; i < 100; ++i)
    {
        auto scope = dog.guard("imInit");
    }
    EXPECT_EQ(journal.count("entry.hang"), 0u);
}

TEST(Watchdog, AHungCallIsReportedWithItsName)
{
    Journal journal;
    std::mutex mutex;
    std::condition_variable reported;
    std::string hung;
    Watchdog dog(journal, std::chrono::milliseconds(20),
                 [&](const std::string& what)
                 {
                     std::lock_guard lock(mutex);
                     hung = what;
                     reported.notify_all();
                 });
    {
        auto scope = dog.guard("GetFrame");
        // The scope ends only after the handler has signalled, so the handler runs while the guard
        // is still armed; the wait's predicate also covers spurious wakeups.
        std::unique_lock lock(mutex);
        // Stands for a call that never returns: the scope stays armed until the handler has run.
        reported.wait(lock, [&] { return !hung.empty(); });
    }
    EXPECT_EQ(hung, "GetFrame");
    ASSERT_EQ(journal.count("entry.hang"), 1u);
    EXPECT_NE(journal.entries("entry.hang")[0].detail.find("GetFrame outlasted 20 ms"), std::string::npos);
}

TEST(WatchdogDeathTest, DefaultHandlerEndsTheRunWithTheJournalTail)
{
    // The loop never ends, so only the watchdog can stop the child; its output must contain the
    // earlier call entry as the tail prints it.
    EXPECT_EXIT(
        {
            Journal journal;
            journal.call("call.xImportEntry", "imInit");
            Watchdog dog(journal, std::chrono::milliseconds(10));
            auto scope = dog.guard("Join");
            for (;;)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        ::testing::ExitedWithCode(1), "call.xImportEntry: imInit");
}
} // namespace
} // namespace hostsim
