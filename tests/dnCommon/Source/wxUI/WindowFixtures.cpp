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
    m_previousLauncher =
        setShellLauncher([this](const std::vector<std::string>& argv) { m_opened.push_back(argv); });
    IniOptions options;
    options.updateArchiveAddress = missingArchiveAddress();
    setOptions(options);
    writeFile(guidePage(),
              "<html><body style='background:#204060;color:white'><h1 id='top'>Corvanta user guide</h1>"
              "<p>Local page of the window tests.</p></body></html>");
}

void PopupTest::TearDown()
{
    setShellLauncher(m_previousLauncher);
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
    auto host = std::make_unique<cvHost>(kind);
    host->initProductInfos();
    host->initHostInfos();
    host->applyThemeColours();
    host->m_userGuideAddress = "file://" + guidePage().string() + "#top";
    return host;
}

std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    wxMemoryOutputStream memory;
    {
        wxZipOutputStream zip(memory);
        for (const auto& [name, content] : entries)
        {
            if (name.ends_with('/'))
                zip.PutNextDirEntry(wxString::FromUTF8(name));
            else
            {
                zip.PutNextEntry(wxString::FromUTF8(name));
                zip.Write(content.data(), content.size());
            }
        }
        zip.Close();
    }
    std::string bytes(memory.GetLength(), '\0');
    memory.CopyTo(bytes.data(), bytes.size());
    return bytes;
}
} // namespace corvanta::test
