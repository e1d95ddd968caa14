/*
 * Sets the shared host's defaults. The constructor lists wxWidgets as the one library used, and
 * initProductInfos resets the product fields to empty. The theme is built in steps: initHostInfos
 * writes the default triples, then applyThemeColours sets the two accent triples and turns all
 * fifteen triples into opaque colours. enableTheme copies one already-built colour, so it relies
 * on applyThemeColours having run first.
 */
#include "edsHost.h"

namespace
{
struct DefaultTriple
{
    size_t index;
    ThemeTriple triple;
};

// Indices 9, 10, 12 and 14 are not listed and keep their zero (black) triple; applyThemeColours
// later sets 9 itself.
constexpr std::array<DefaultTriple, 11> kDefaultTheme = {{
    {0, {42, 42, 42}},
    {1, {155, 155, 155}},
    {2, {11, 11, 11}},
    {3, {149, 149, 149}},
    {4, {47, 146, 211}},
    {5, {16, 192, 32}},
    {6, {41, 41, 41}},
    {7, {51, 51, 51}},
    {8, {26, 26, 26}},
    {11, {255, 255, 255}},
    {13, {56, 16, 8}},
}};
} // namespace

edsHost::edsHost(HostKind kind)
    : m_usingList{{"wxWidgets", "wxwidgets.org", "https://www.wxwidgets.org"}}, m_hostKind(kind)
{
}

void edsHost::initProductInfos()
{
    m_build = -1;
    m_versionText.clear();
    m_extraPageHeight = 0;
}

void edsHost::initHostInfos()
{
    for (const DefaultTriple& entry : kDefaultTheme)
        m_themeTriples[entry.index] = entry.triple;
    m_themeEnabled = true;
}

void edsHost::applyThemeColours()
{
    // The accent and accent-hover triples override the defaults every time the colours are built.
    m_themeTriples[kThemeAccent] = {24, 131, 215};
    m_themeTriples[kThemeAccentHover] = {0, 85, 152};
    for (size_t i = 0; i < kThemeColourCount; ++i)
        m_themeColours[i] =
            wxColour(m_themeTriples[i].red, m_themeTriples[i].green, m_themeTriples[i].blue, wxALPHA_OPAQUE);
}

void edsHost::enableTheme()
{
    m_themeEnabled = true;
    m_themeColours[kThemePressedText] = m_themeColours[kThemeSecondaryBackground];
}

std::wstring hostKindName(HostKind kind)
{
    const auto index = static_cast<size_t>(kind);
    return index < hostKindNames.size() ? hostKindNames[index] : hostKindNames[0];
}
