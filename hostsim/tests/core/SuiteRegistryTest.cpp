/*
 * Tests for the suite registry. It serves named, versioned suites through an SPBasicSuite table,
 * counts acquires and releases per calling module and refuses chosen suites. Misuse is logged in a
 * Journal. Calls from the fixture module's own code count for that module. Calls from the test
 * binary count for that module only inside a PluginCallScope naming it.
 */
#include "core/SuiteRegistry.h"

#include "core/LoadedModule.h"

#include <gtest/gtest.h>

namespace hostsim
{
namespace
{
using AcquireFn = int32_t (*)(const SPBasicSuite*, const char*, int32_t);

// Only the addresses are handed out and compared; the values are never read.
const int kTimeSuite = 1;
const int kErrorSuite = 3;

TEST(SuiteRegistry, HandsOutRegisteredSuitesAndRefusesOthers)
{
    Journal journal;
    SuiteRegistry registry(journal);
    registry.add("Premiere Time Suite", 1, &kTimeSuite);
    registry.add("Premiere Error Suite", 3, &kErrorSuite);
    registry.refuse("Premiere Error Suite", 3);
    const SPBasicSuite* basic = registry.table();
    ASSERT_TRUE(basic);

    // suite starts non-null, so a failed acquire must be seen clearing it to nullptr.
    const void* suite = &kErrorSuite;
    EXPECT_EQ(basic->AcquireSuite("Premiere Time Suite", 1, &suite), host::kSPNoError);
    EXPECT_EQ(suite, &kTimeSuite);
    // The version must match exactly, so version 2 is not found.
    EXPECT_EQ(basic->AcquireSuite("Premiere Time Suite", 2, &suite), host::kSPSuiteNotFoundError);
    EXPECT_EQ(suite, nullptr);
    // A refused suite answers not found even though it is registered.
    EXPECT_EQ(basic->AcquireSuite("Premiere Error Suite", 3, &suite), host::kSPSuiteNotFoundError);
    EXPECT_EQ(basic->ReleaseSuite("Premiere Time Suite", 1), host::kSPNoError);
    EXPECT_EQ(registry.reportUnbalanced(), 0u);
    EXPECT_TRUE(journal.unexpectedViolations().empty());
}

TEST(SuiteRegistry, CountsPerCallingModule)
{
    Journal journal;
    SuiteRegistry registry(journal);
    registry.add("Test Suite", 1, &kTimeSuite);
    std::string error;
    auto module = LoadedModule::open(HOSTSIM_FIXTURE_MODULE, error);
    ASSERT_TRUE(module) << error;
    auto acquire = reinterpret_cast<AcquireFn>(module->symbol("fixture_acquire"));
    auto release = reinterpret_cast<AcquireFn>(module->symbol("fixture_release"));
    ASSERT_TRUE(acquire && release);

    // Both acquires run in fixture code, so they count toward the module.
    EXPECT_EQ(acquire(registry.table(), "Test Suite", 1), 0);
    EXPECT_EQ(acquire(registry.table(), "Test Suite", 1), 0);
    {
        // The module's release ends in a jump to the host, so only the scope names the caller.
        PluginCallScope inModule(module->path());
        EXPECT_EQ(release(registry.table(), "Test Suite", 1), 0);
    }
    // The test binary releasing what the module acquired is not the module's release.
    EXPECT_NE(registry.table()->ReleaseSuite("Test Suite", 1), 0);
    // The release from the test binary is counted against a caller that acquired nothing, so it
    // fails and is logged once.
    EXPECT_EQ(journal.count("suite.release_unacquired"), 1u);

    const auto balances = registry.balances();
    ASSERT_EQ(balances.size(), 1u);
    EXPECT_EQ(balances[0].module, std::string(HOSTSIM_FIXTURE_MODULE));
    // Two acquires by the module and one release inside the scope give 2 against 1.
    EXPECT_EQ(balances[0].acquired, 2);
    EXPECT_EQ(balances[0].released, 1);
    EXPECT_EQ(registry.acquisitions("Test Suite", 1), 2);

    // Naming the suite as exempt suppresses the report. Without it, one module is reported
    // unbalanced, and the detail carries both counts.
    EXPECT_EQ(registry.reportUnbalanced({{"Test Suite", 1}}), 0u);
    EXPECT_EQ(registry.reportUnbalanced(), 1u);
    EXPECT_NE(journal.entries("suite.unbalanced")[0].detail.find("acquired 2, released 1"),
              std::string::npos);
}

TEST(SuiteRegistry, RefuseAllAndAfterShutDown)
{
    Journal journal;
    SuiteRegistry registry(journal);
    registry.add("Test Suite", 1, &kTimeSuite);
    const void* suite = nullptr;
    // After shutdown an acquire still succeeds but is logged as suite.after_shutdown.
    registry.setShutDown(true);
    EXPECT_EQ(registry.table()->AcquireSuite("Test Suite", 1, &suite), 0);
    EXPECT_EQ(journal.count("suite.after_shutdown"), 1u);
    EXPECT_EQ(registry.table()->ReleaseSuite("Test Suite", 1), 0);
    registry.refuseAll();
    // refuseAll makes every acquire fail; a null name fails as well and is logged as bad
    // arguments.
    EXPECT_NE(registry.table()->AcquireSuite("Test Suite", 1, &suite), 0);
    EXPECT_NE(registry.table()->AcquireSuite(nullptr, 1, &suite), 0);
    EXPECT_EQ(journal.count("suite.bad_arguments"), 1u);
}

TEST(SuiteRegistry, OnlyOneRegistryServesTheProcess)
{
    Journal journal;
    SuiteRegistry first(journal);
    {
        SuiteRegistry second(journal);
        // A second registry alive next to the first gets no table and logs process.second_host;
        // the first keeps its table.
        EXPECT_EQ(second.table(), nullptr);
        EXPECT_EQ(journal.count("process.second_host"), 1u);
    }
    EXPECT_NE(first.table(), nullptr);
}
} // namespace
} // namespace hostsim
