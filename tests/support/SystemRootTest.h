#pragma once
// For tests of the host-folder search: the system drive is a fresh temporary folder in which the test lays
// out the installation it needs, and no executable folder is forced, before or after.
#include "HostFolders.h"
#include "os/System.h"
#include "support/TempProfile.h"

#include <filesystem>
#include <optional>

namespace corvanta::test
{
class SystemRootTest : public TempProfileTest
{
protected:
    void SetUp() override
    {
        TempProfileTest::SetUp();
        os::setSystemRoot(m_root.wpath());
    }
    void TearDown() override
    {
        setExeFolderOverride(std::nullopt);
        os::setSystemRoot(L"/");
        TempProfileTest::TearDown();
    }

    const std::filesystem::path& root() const { return m_root.path(); }

private:
    TempFolder m_root;
};
} // namespace corvanta::test
