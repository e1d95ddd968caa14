#pragma once
// The host object behind every settings window: what the windows show about the product, which host they were
// opened for and the colours they are drawn in. One lives exactly as long as one modal settings window.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <wx/colour.h>
#include <wx/event.h>

enum class HostKind : uint32_t
{
    None = 0,
    AfterEffects = 1,
    PremierePro = 2,
    MediaEncoder = 3,
    Desktop = 4
};

inline constexpr std::array<const wchar_t*, 5> hostKindNames = {
    L"[[None]]", L"After Effects", L"Premiere Pro", L"Media Encoder", L"Desktop"};

struct UsingEntry
{
    std::string name;
    std::string label;
    std::string address;
};

struct ThemeTriple
{
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

constexpr size_t kThemeColourCount = 15;

// Theme colour indices, by the role the windows give them.
enum ThemeColour : size_t
{
    kThemeBackground = 0,
    kThemeText = 1,
    kThemeDark = 2,
    kThemeSecondaryText = 3,
    kThemeAccent = 4,
    kThemeSecondaryBackground = 8,
    kThemeAccentHover = 9,
    kThemePrimaryText = 11,
    kThemePressedText = 14
};

class edsHost : public wxEvtHandler
{
public:
    explicit edsHost(HostKind kind);

    virtual void initProductInfos();
    void initHostInfos();
    void applyThemeColours();
    void enableTheme();

    const wxColour& colour(size_t index) const { return m_themeColours.at(index); }

    int32_t m_build = -1;
    std::wstring m_versionText;
    uint32_t m_extraPageHeight = 0;
    std::wstring m_productAddress;
    std::string m_changelogArchiveName;
    std::string m_versionFileName;
    std::string m_changelogArchiveAddress;
    std::string m_userGuideAddress;
    uint32_t m_installedBuild = 0;
    std::string m_contactAddress;
    std::vector<UsingEntry> m_usingList;
    HostKind m_hostKind;
    std::wstring m_windowTitle;
    std::array<ThemeTriple, kThemeColourCount> m_themeTriples{};
    bool m_themeEnabled = false;
    const unsigned char* m_logoData = nullptr;
    uint64_t m_logoSize = 0;
    std::wstring m_downloadFolder;
    std::array<wxColour, kThemeColourCount> m_themeColours;
};

// The display name of a host kind; a value outside the five kinds gives "[[None]]".
std::wstring hostKindName(HostKind kind);
