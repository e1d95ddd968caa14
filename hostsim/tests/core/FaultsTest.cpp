/*
 * Tests for fault specs: a target, then comma-separated key=value pairs. code and call are parsed
 * as numbers, and other keys are kept as named parameters. fire returns the rule that matches a
 * target and its parameters on the numbered call.
 */
#include "core/Faults.h"

#include <gtest/gtest.h>

namespace hostsim
{
namespace
{
TEST(Faults, ParsesTargetAndParameters)
{
    Faults faults;
    std::string error;
    ASSERT_TRUE(faults.add("suite.refuse,name=Premiere PPix Cache Suite,version=6", error)) << error;
    ASSERT_TRUE(faults.add("slot,suite=Premiere Time Suite,slot=1,code=0x80000000,call=2", error)) << error;
    const auto refuse = faults.rules("suite.refuse");
    ASSERT_EQ(refuse.size(), 1u);
    EXPECT_EQ(refuse[0].param("name"), "Premiere PPix Cache Suite");
    EXPECT_EQ(refuse[0].param("version"), "6");
    const auto slot = faults.rules("slot");
    ASSERT_EQ(slot.size(), 1u);
    // code accepts hex, so 0x80000000 comes back as that number.
    EXPECT_EQ(slot[0].code, 0x80000000);
    EXPECT_EQ(slot[0].call, 2u);
}

TEST(Faults, RefusesMalformedSpecs)
{
    // Each spec lacks a target, a key or a value, or has a number that does not parse; a refused
    // spec leaves the set empty.
    for (const char* text : {"", ",a=1", "x,novalue", "x,=1", "x,call=two", "x,code=12z"})
    {
        Faults faults;
        std::string error;
        EXPECT_FALSE(faults.add(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_TRUE(faults.empty()) << text;
    }
}

TEST(Faults, FiresOnTheNamedCallOfMatchingRulesOnly)
{
    Faults faults;
    std::string error;
    // call=3 fires only on the third firing of its target: firings 1, 2 and 4 return nothing.
    ASSERT_TRUE(faults.add("heap.newPtr,call=3", error));
    ASSERT_TRUE(faults.add("slot,suite=A,code=7", error));
    std::vector<bool> fired;
    for (int i = 0; i < 4; ++i)
        fired.push_back(faults.fire("heap.newPtr").has_value());
    EXPECT_EQ(fired, (std::vector<bool>{false, false, true, false}));

    // A rule's parameters must match those given to fire, so suite=B misses the rule for suite=A.
    EXPECT_FALSE(faults.fire("slot", {{"suite", "B"}}));
    const auto hit = faults.fire("slot", {{"suite", "A"}});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->code, 7);
    EXPECT_FALSE(faults.fire("unknown"));
}
} // namespace
} // namespace hostsim
