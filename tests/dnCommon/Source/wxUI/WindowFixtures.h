#pragma once
// Shared set-up of the popup window tests: a product host with local addresses only, options whose update
// check stays on the machine, and a recorder in place of the desktop's opener.
#include "SystemHelpers.h"
#include "WindowTest.h"
#include "cvHost.h"

#include <memory>
#include <string>
#include <vector>

namespace corvanta::test
{
class PopupTest : public WindowTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A product host for `kind` whose user guide and changelog archive are local files of the test.
    std::unique_ptr<cvHost> makeHost(HostKind kind);
    // Where the options send the update check unless a test says otherwise: a file that does not exist.
    std::string missingArchiveAddress() const;
    // The guide's page, titled "Corvanta user guide": a heading on a background of #204060 and links of every
    // kind with the ids "web", "file", "data" and "anchor". Opened at "#click-<id>", the page clicks that
    // link itself, as a user would, and then takes the title "clicked <id>".
    std::filesystem::path guidePage() const { return profile() / "guide.html"; }
    // The guide's address as makeHost gives it.
    std::string guideAddress() const { return "file://" + guidePage().string() + "#top"; }

    std::vector<std::vector<std::string>> m_opened;

private:
    ShellLauncher m_previousLauncher;
    // The installation diagnostic searches below the system root: an empty one keeps it quick and local.
    TempFolder m_systemRoot;
};

// The changelog archive as the web site publishes it: one entry per (name, content).
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries);
} // namespace corvanta::test
