// The record a host simulator exports, as the platform layer reads it: the one place that looks for it, and
// one that ignores a record of another version rather than misread its fields.
#include "host/common/host_hooks.h"
#include "os/System.h"

#include <gtest/gtest.h>
#include <optional>

// Defined and exported here as the simulator's program defines and exports it.
extern "C"
{
    __attribute__((visibility("default"))) HostsimHooks hostsim_hooks{0, nullptr, nullptr, nullptr, nullptr};
}

namespace
{
int32_t acceptChange(void*, int32_t, int32_t, uint8_t* changed)
{
    *changed = 1;
    return 0;
}

class HostHooks : public ::testing::Test
{
protected:
    void TearDown() override { hostsim_hooks = HostsimHooks{0, nullptr, nullptr, nullptr, nullptr}; }
};

TEST_F(HostHooks, ARecordOfThisVersionStandsInForTheHost)
{
    hostsim_hooks =
        HostsimHooks{host::kHostsimHooksVersion, "22.6.0.0", "/tmp/system-root", acceptChange, nullptr};
    EXPECT_EQ(corvanta::os::hostExecutableVersion(), "22.6.0.0");
    EXPECT_EQ(corvanta::os::simulatedWindowAnswer(2, 1), std::optional<bool>(true));
    EXPECT_EQ(corvanta::os::systemRoot(), L"/tmp/system-root");
}

TEST_F(HostHooks, ARecordOfAnotherVersionIsIgnored)
{
    for (uint32_t version : {0u, host::kHostsimHooksVersion + 1})
    {
        SCOPED_TRACE(version);
        hostsim_hooks = HostsimHooks{version, "22.6.0.0", "/tmp/system-root", acceptChange, nullptr};
        EXPECT_EQ(corvanta::os::hostExecutableVersion(), "");
        EXPECT_EQ(corvanta::os::simulatedWindowAnswer(2, 1), std::nullopt);
        EXPECT_EQ(corvanta::os::systemRoot(), L"/");
        EXPECT_EQ(corvanta::os::simulatorEntryPoint("clBuildProgram"), nullptr);
    }
}
} // namespace
