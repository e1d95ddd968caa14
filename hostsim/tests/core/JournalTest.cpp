/*
 * Tests for the Journal: entries with a kind and an id, violations declared expected after the
 * fact, tail output with sequence numbers, recording from many threads and writing JSON lines.
 */
#include "core/Journal.h"

#include "support/TempProfile.h"

#include <gtest/gtest.h>
#include <thread>

namespace hostsim
{
namespace
{
TEST(Journal, OnlyUndeclaredViolationsAreUnexpected)
{
    Journal journal;
    journal.note("n", "");
    journal.warning("w", "");
    journal.violation("heap.leak", "1 pointer");
    journal.violation("suite.unbalanced", "App Info");
    // Declaring the id expected after it was recorded still removes it from the unexpected list,
    // while count still sees it.
    journal.expectViolation("suite.unbalanced");

    const auto unexpected = journal.unexpectedViolations();
    ASSERT_EQ(unexpected.size(), 1u);
    EXPECT_EQ(unexpected[0].id, "heap.leak");
    EXPECT_NE(journal.violationSummary().find("heap.leak: 1 pointer"), std::string::npos);
    EXPECT_EQ(journal.count("suite.unbalanced"), 1u);
}

TEST(Journal, TailKeepsOrderAndSequence)
{
    Journal journal;
    for (int i = 0; i < 5; ++i)
        journal.call("call.x", std::to_string(i));
    const auto tail = journal.tail(2);
    ASSERT_EQ(tail.size(), 2u);
    // Sequence numbers start at 1, so of five calls the last two are #4 and #5.
    EXPECT_EQ(tail[0], "#4 [call] call.x: 3");
    EXPECT_EQ(tail[1], "#5 [call] call.x: 4");
    // Asking for more entries than exist returns all five.
    EXPECT_EQ(journal.tail(50).size(), 5u);
}

TEST(Journal, RecordsFromManyThreadsAndWritesJsonLines)
{
    Journal journal;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 100; ++i)
                    journal.note("n", "quote \" and\nline");
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(journal.entries().size(), 400u);

    corvanta::test::TempFolder folder;
    ASSERT_TRUE(journal.writeJsonLines(folder.path() / "j.jsonl"));
    const std::string text = corvanta::test::readFile(folder.path() / "j.jsonl");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 400);
    EXPECT_NE(text.find(R"("detail":"quote \" and\u000aline")"), std::string::npos);
}
} // namespace
} // namespace hostsim
