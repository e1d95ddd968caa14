/*
 * Implements PopupTest's per-test environment and the zip builder the update tests serve. SetUp
 * builds on WindowTest: it points the system root at an empty temporary folder, swaps the shell
 * launcher for one that records each argv into m_opened, aims the update check at a file that does
 * not exist and writes the local guide page. TearDown restores the launcher, the root and the
 * options before WindowTest's own teardown.
 */
#include "WindowFixtures.h"

#include "IniOptions.h"
#include "os/System.h"

#include <wx/mstream.h>
#include <wx/zipstrm.h>

namespace corvanta::test
{
void PopupTest::SetUp()
{
    WindowTest::SetUp();
    corvanta::os::setSystemRoot(m_systemRoot.wpath());
    // setShellLauncher returns the launcher it replaces; it is kept so TearDown can put it back.
    m_previousLauncher =
        setShellLauncher([this](const std::vector<std::string>& argv) { m_opened.push_back(argv); });
    IniOptions options;
    // The address is a file URL below the profile, so the update check of every window a test
    // opens stays on the machine.
    options.updateArchiveAddress = missingArchiveAddress();
    setOptions(options);
    writeFile(
        guidePage(),
        "<html><head><title>Corvanta user guide</title></head>"
        "<body style='background:#204060;color:white'><h1 id='top'>Corvanta user guide</h1>"
        "<p>Local page of the window tests.</p><p>"
        "<a id='web' href='https://www.dorunel.com/corvanta/download'>Download</a> "
        "<a id='file' href='file:///etc/hostname'>A local file</a> "
        "<a id='data' href='data:text/html,%3Ctitle%3Einside%3C/title%3E'>A data page</a> "
        "<a id='anchor' href='#install'>Installing</a></p>"
        "<h2 id='install'>Installing</h2><script>window.onhashchange = function () {"
        "  var link = /^#click-(\\w+)$/.exec(location.hash);"
        "  if (link) { document.getElementById(link[1]).click(); document.title = 'clicked ' + link[1]; }"
        "};</script></body></html>");
}

void PopupTest::TearDown()
{
    setShellLauncher(m_previousLauncher);
    // Puts the system root back at "/" for whatever runs after this test.
    corvanta::os::setSystemRoot(L"/");
    resetOptions();
    WindowTest::TearDown();
}

std::string PopupTest::missingArchiveAddress() const
{
    return "file://" + (profile() / "no-such-folder/Changelog_Corvanta.zip").string();
}

std::unique_ptr<cvHost> PopupTest::makeHost(HostKind kind)
{
    // The info calls come before the guide address is set, which then overrides whatever address
    // they may have filled in.
    auto host = std::make_unique<cvHost>(kind);
    host->initProductInfos();
    host->initHostInfos();
    host->applyThemeColours();
    host->m_userGuideAddress = guideAddress();
    return host;
}

std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    wxMemoryOutputStream memory;
    {
        wxZipOutputStream zip(memory);
        for (const auto& [name, content] : entries)
        {
            // Names ending in '/', such as "docs/", become directory entries and their content is
            // ignored.
            if (name.ends_with('/'))
                zip.PutNextDirEntry(wxString::FromUTF8(name));
            else
            {
                zip.PutNextEntry(wxString::FromUTF8(name));
                zip.Write(content.data(), content.size());
            }
        }
        // The zip stream lives in its own scope and is closed first, so the archive's closing
        // records are in memory before its length is read.
        zip.Close();
    }
    std::string bytes(memory.GetLength(), '\0');
    memory.CopyTo(bytes.data(), bytes.size());
    return bytes;
}
} // namespace corvanta::test
