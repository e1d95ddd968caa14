// A host that unloads the importer and goes on. This binary does not link the window toolkit itself, so
// only the importer's own doing can keep the toolkit loaded after it is gone.
#include "ImporterTestSupport.h"
#include "support/LoadedLibraries.h"

#include <string>

namespace corvanta::test
{
namespace
{
using hostsim::ImporterHost;

// A host that unloads the importer and goes on keeps the toolkit the importer brought: once a window was
// shown, the system's object library holds the toolkit's types. The web engine, which starts threads as it
// loads, is not loaded at all until a window shows a web page.
TEST_F(ImporterTest, UnloadingTheImporterLeavesTheWindowToolkitLoaded)
{
    ImporterHost& host = makeHost();
    ASSERT_EQ(host.start(), imNoErr);
    host.shutdown();
    EXPECT_EQ(host.journal().violationSummary(), "");
    m_host.reset();
    EXPECT_FALSE(libraryLoaded("Corvanta_Importer.prm"));
    for (const char* library : {"libwx_gtk3u_core", "libwx_gtk3u_richtext", "libgtk-3"})
        EXPECT_TRUE(libraryLoaded(library)) << library;
    for (const char* library : {"libwx_gtk3u_webview", "libwebkit2gtk", "libjavascriptcoregtk"})
        EXPECT_FALSE(libraryLoaded(library)) << library;
}
} // namespace
} // namespace corvanta::test
