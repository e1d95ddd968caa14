/*
 * Checks the host objects. An eds host's theme is built up over initProductInfos, initHostInfos,
 * applyThemeColours and enableTheme, called in that order. A cv host fills its product, changelog
 * and logo fields, with the archive address taken from the options set globally. hostKindName
 * gives a display text for each kind and a fallback for unknown values.
 */
#include "IniOptions.h"
#include "cvHost.h"

#include <gtest/gtest.h>

namespace
{
// Builds an opaque colour from three channels, the form in which every expected theme colour below
// is written.
wxColour rgb(unsigned char r, unsigned char g, unsigned char b)
{
    return wxColour(r, g, b, wxALPHA_OPAQUE);
}

TEST(edsHost, ThemeIsBuiltInItsCallingOrder)
{
    edsHost host(HostKind::AfterEffects);
    EXPECT_FALSE(host.m_themeEnabled);
    // Product infos alone leave the theme off and give this host no build number and no version
    // text.
    host.initProductInfos();
    EXPECT_EQ(host.m_build, -1);
    EXPECT_TRUE(host.m_versionText.empty());
    host.initHostInfos();
    EXPECT_TRUE(host.m_themeEnabled);
    // After initHostInfos the accent triple still holds a default blue of 211; applyThemeColours
    // replaces it, and entry 4 then reads 215.
    EXPECT_EQ(host.m_themeTriples[4].blue, 211) << "default accent before the product's";
    // Entry 9 stays zero until applyThemeColours gives it (0, 85, 152).
    EXPECT_EQ(host.m_themeTriples[9].blue, 0) << "no hover colour yet";
    host.applyThemeColours();
    EXPECT_EQ(host.colour(4), rgb(24, 131, 215));
    EXPECT_EQ(host.colour(9), rgb(0, 85, 152));
    EXPECT_EQ(host.colour(0), rgb(42, 42, 42));
    EXPECT_EQ(host.colour(1), rgb(155, 155, 155));
    EXPECT_EQ(host.colour(11), rgb(255, 255, 255));
    EXPECT_EQ(host.colour(13), rgb(56, 16, 8));
    // Entry 14 is checked only once enableTheme has run.
    host.enableTheme();
    EXPECT_EQ(host.colour(14), rgb(26, 26, 26)) << "copied from entry 8";
}

TEST(cvHost, FillsTheProductFields)
{
    // The options set here are global: initProductInfos reads the archive address from them, and
    // resetOptions runs right after so later cases see the default address again.
    IniOptions options;
    options.updateArchiveAddress = "http://127.0.0.1:1/Changelog_Corvanta.zip";
    setOptions(options);
    cvHost host(HostKind::PremierePro);
    host.initProductInfos();
    resetOptions();
    EXPECT_EQ(host.m_build, 404);
    EXPECT_EQ(host.m_installedBuild, 404u);
    EXPECT_EQ(host.m_versionText, L"2.5.3");
    // The archive name is the last segment of the address the options gave.
    EXPECT_EQ(host.m_changelogArchiveName, "Changelog_Corvanta.zip");
    EXPECT_EQ(host.m_versionFileName, "Corvanta.txt");
    EXPECT_EQ(host.m_changelogArchiveAddress, "http://127.0.0.1:1/Changelog_Corvanta.zip");
    ASSERT_EQ(host.m_usingList.size(), 1u);
    EXPECT_EQ(host.m_usingList[0].name, "wxWidgets");
    EXPECT_NE(host.m_logoData, nullptr);
    EXPECT_GT(host.m_logoSize, 0u);
}

TEST(cvHost, DefaultArchiveAddressIsTheProducts)
{
    // Resets first, so options left behind by an earlier case cannot replace the default address.
    resetOptions();
    cvHost host(HostKind::Desktop);
    host.initProductInfos();
    EXPECT_EQ(host.m_changelogArchiveAddress, kDefaultUpdateArchiveAddress);
}

TEST(HostKind, DisplayNames)
{
    EXPECT_EQ(hostKindName(HostKind::None), L"[[None]]");
    EXPECT_EQ(hostKindName(HostKind::AfterEffects), L"After Effects");
    EXPECT_EQ(hostKindName(HostKind::PremierePro), L"Premiere Pro");
    EXPECT_EQ(hostKindName(HostKind::MediaEncoder), L"Media Encoder");
    EXPECT_EQ(hostKindName(HostKind::Desktop), L"Desktop");
    // A value past the listed kinds gets the same text as None.
    EXPECT_EQ(hostKindName(static_cast<HostKind>(7)), L"[[None]]");
}
} // namespace
