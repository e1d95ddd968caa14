#pragma once
// The process-wide product description: names of the product's folders and files, version and build.
#include "VersionInfo.h"

#include <cstdint>
#include <string>

// The product's addresses on the web and by mail, each in the text form its users need.
inline constexpr const char* kMakerSiteLabel = "dorunel.com";
inline constexpr const char* kMakerSiteAddress = "https://www.dorunel.com";
inline constexpr const char* kMakerContactAddress = "https://www.dorunel.com/contact";
inline constexpr const wchar_t* kProductAddress = L"https://www.dorunel.com/corvanta";
inline constexpr const char* kUserGuideAddress = "https://www.dorunel.com/corvanta/user-guide#top";
inline constexpr const char* kPluginCacheHelpAddress =
    "https://www.dorunel.com/corvanta/user-guide#plugin-cache";
inline constexpr const wchar_t* kWrongTimecodeHelpAddress =
    L"https://www.dorunel.com/corvanta/help/wrong-timecode";
inline constexpr const char* kChangelogPageAddress = "https://www.dorunel.com/corvanta/changelog";
inline constexpr const char* kChangelogArchiveAddress =
    "https://www.dorunel.com/corvanta/Changelog_Corvanta.zip";
inline constexpr const wchar_t* kBugReportAddress = L"https://www.dorunel.com/corvanta/bug-report";
inline constexpr const wchar_t* kDownloadAddress = L"https://www.dorunel.com/corvanta/download";
inline constexpr const wchar_t* kSupportEmailAddress = L"support@dorunel.com";

struct ProductInfo
{
    uint32_t productVersion = 0; // a packed VersionInfo
    uint32_t buildNumber = 0;
    std::wstring displayName;
    std::wstring productFolderName;
    std::wstring optionsFileName;
    std::wstring commandFileName;
};

// Written once by the first start-up step, then only read, without a lock, by every thread.
void initProductInfo();
const ProductInfo& productInfo();
VersionInfo productVersionInfo();
uint32_t packVersion(const VersionInfo& version);
VersionInfo unpackVersion(uint32_t packed);
