/*
 * Checks that runGuarded turns an exception escaping a command handler into exit code
 * kExitBadArguments and an "Unexpected error" line on stderr. It also checks that the global
 * manager and instance are released afterwards, as GlobalManagerScope releases them when its block
 * ends.
 */
#include "DesktopCommands.h"

#include "Instance.h"
#include "Manager.h"
#include "TempProfile.h"

#include <gtest/gtest.h>
#include <stdexcept>

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

class GuardedCommand : public corvanta::test::TempProfileTest
{
};

TEST_F(GuardedCommand, AnEscapingExceptionReleasesTheDecodeObjects)
{
    struct Case
    {
        const char* name;
        CommandHandler handler;
        const char* err;
    };
    const Case cases[] = {
        {"std::exception",
         [](const ArgumentList&) -> int32_t
         {
             // The objects are created before the throw, so the null checks below show that the
             // guard released them, not that they never existed.
             createGlobalManager();
             throw std::range_error("bad text");
         },
         "Unexpected error : bad text"},
        {"anything else",
         [](const ArgumentList&) -> int32_t
         {
             createGlobalManager();
             // A thrown value that is no std::exception gets the bare message, with no text after
             // it.
             throw 13;
         },
         "Unexpected error"},
    };
    for (const auto& c : cases)
    {
        CaptureStderr();
        EXPECT_EQ(runGuarded(c.handler, {L"-trim"}), kExitBadArguments) << c.name;
        EXPECT_EQ(GetCapturedStderr(), c.err) << c.name;
        EXPECT_EQ(theManager(), nullptr) << c.name;
        EXPECT_EQ(theInstance(), nullptr) << c.name;
    }
}

TEST_F(GuardedCommand, ScopeReleasesOnEveryWayOut)
{
    {
        GlobalManagerScope engine;
        ASSERT_NE(theManager(), nullptr);
        ASSERT_NE(theInstance(), nullptr);
        // The test program has no SDK library beside it.
        EXPECT_FALSE(globalManagerUsable());
    }
    EXPECT_EQ(theManager(), nullptr);
    EXPECT_EQ(theInstance(), nullptr);
    // A second release after the scope's own must not fail for this test to pass.
    releaseGlobalManager();
}
