/*
 * Checks the values initProductInfo sets: the numeric version and its text, the build number, and
 * the names for display, product folder, options file and command file.
 */
#include "ProductInfo.h"

#include <gtest/gtest.h>

TEST(ProductInfo, Values)
{
    initProductInfo();
    const ProductInfo& info = productInfo();
    EXPECT_EQ(info.productVersion, 197890u);
    EXPECT_EQ(versionToString(productVersionInfo()), "2.5.3");
    EXPECT_EQ(info.buildNumber, 404u);
    EXPECT_EQ(info.displayName, L"Corvanta");
    EXPECT_EQ(info.productFolderName, L"Corvanta");
    EXPECT_EQ(info.optionsFileName, L"Corvanta_options.ini");
    EXPECT_EQ(info.commandFileName, L"Corvanta_CmdFile.txt");
}
