#include "cvHost.h"

#include "IniOptions.h"
#include "VersionInfo.h"
#include "cvUtils.h"

void cvHost::initProductInfos()
{
    m_build = static_cast<int32_t>(productInfo().buildNumber);
    m_versionText = versionToWString(productVersionInfo());
    m_extraPageHeight = 0;
    m_productAddress = L"https://www.dorunel.com/corvanta";
    m_changelogArchiveName = "Changelog_Corvanta.zip";
    m_versionFileName = "Corvanta.txt";
    m_changelogArchiveAddress = getOptions().updateArchiveAddress;
    m_userGuideAddress = "https://www.dorunel.com/corvanta/user-guide#top";
    m_installedBuild = productInfo().buildNumber;
    m_contactAddress = "https://www.dorunel.com/contact";
    m_logoData = cvLogoPng;
    m_logoSize = cvLogoPngSize;
}
