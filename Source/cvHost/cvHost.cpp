/*
 * Fills the shared host's product fields with this product's build number, version text,
 * addresses, update file names and embedded logo. m_build and m_installedBuild both come from the
 * same build number, the first narrowed to a signed 32-bit value.
 */
#include "cvHost.h"

#include "IniOptions.h"
#include "ProductInfo.h"
#include "VersionInfo.h"
#include "cvUtils.h"

void cvHost::initProductInfos()
{
    m_build = static_cast<int32_t>(productInfo().buildNumber);
    m_versionText = versionToWString(productVersionInfo());
    m_extraPageHeight = 0;
    m_productAddress = kProductAddress;
    m_changelogArchiveName = "Changelog_Corvanta.zip";
    m_versionFileName = "Corvanta.txt";
    m_changelogArchiveAddress = getOptions().updateArchiveAddress;
    m_userGuideAddress = kUserGuideAddress;
    m_installedBuild = productInfo().buildNumber;
    m_contactAddress = kMakerContactAddress;
    m_logoData = cvLogoPng;
    m_logoSize = cvLogoPngSize;
}
