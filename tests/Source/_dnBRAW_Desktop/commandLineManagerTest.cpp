/*
 * Checks the desktop program's command-line helpers against tables of inputs. The tables cover how
 * a command file's bytes become one argument per line, the text tests for integers, digit strings
 * and the .braw suffix, and which switches the handler table holds. Each case passes its name to
 * the failure message, so a broken row identifies itself.
 */
#include "commandLineManager.h"

#include <gtest/gtest.h>

TEST(CommandFile, LinesAsTheSystemTextModeReadsThem)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        ArgumentList expected;
    };
    // In "two final lf" the first LF ends -trim, the second ends in and the third ends an empty
    // line, so only a closed line adds an argument and one trailing LF adds none.
    const Case cases[] = {
        {"lf", "-convertPrprojToXML\n/p.prproj\n/x.xml\n", {L"-convertPrprojToXML", L"/p.prproj", L"/x.xml"}},
        {"crlf",
         "-convertPrprojToXML\r\n/p.prproj\r\n/x.xml\r\n",
         {L"-convertPrprojToXML", L"/p.prproj", L"/x.xml"}},
        {"two final lf", "-trim\nin\n\n", {L"-trim", L"in", L""}},
        {"no final lf", "-trim\nin", {L"-trim", L"in"}},
        {"lone cr and spaces stay", "-trim \r\n a\rb ", {L"-trim ", L" a\rb "}},
        {"eof byte ends the file", "-trim\nin\x1Aignored\n", {L"-trim", L"in"}},
        {"bom is kept", "\xEF\xBB\xBF-trim\n", {L"\uFEFF-trim"}},
        {"utf8 paths", "-trim\n/clips/caf\xC3\xA9.braw\n", {L"-trim", L"/clips/caf\u00e9.braw"}},
        {"empty", "", {}},
    };
    for (const auto& c : cases)
    {
        ArgumentList arguments;
        EXPECT_TRUE(parseCommandFile(c.bytes, arguments)) << c.name;
        EXPECT_EQ(arguments, c.expected) << c.name;
    }
    ArgumentList arguments;
    // The bytes 0xFF 0xFE are not valid UTF-8, so the whole parse reports failure.
    EXPECT_FALSE(parseCommandFile("-trim\n\xFF\xFE\n", arguments));
}

TEST(TextChecks, Tables)
{
    for (const char* yes : {"0", "-12", "007"})
        EXPECT_TRUE(isInteger(yes)) << yes;
    // Only a leading minus is allowed, and it needs at least one digit after it; a plus sign, a
    // space, a dot or a trailing minus make the text no integer.
    for (const char* no : {"", "-", "+1", " 1", "1.5", "1-"})
        EXPECT_FALSE(isInteger(no)) << no;
    EXPECT_TRUE(isDigitsOnly(L"0123"));
    for (const wchar_t* no : {L"", L"-1", L"1 ", L"x"})
        EXPECT_FALSE(isDigitsOnly(no));
    EXPECT_TRUE(endsWithBraw(L".braw"));
    EXPECT_TRUE(endsWithBraw(L"/a/clip.braw"));
    // The suffix match is case sensitive and anchored at the very end.
    for (const wchar_t* no : {L"braw", L"/a/clip.BRAW", L"/a/clip.braw2", L""})
        EXPECT_FALSE(endsWithBraw(no));
}

TEST(CommandTable, HoldsEverySwitch)
{
    const auto& handlers = commandHandlers();
    EXPECT_EQ(handlers.size(), 12u);
    for (const wchar_t* name :
         {L"-getSourceSettingsInfos", L"-generateJsonInfosFromBRAWPath", L"-convertPrprojToXML",
          L"-convertXMLToPrproj", L"-launchPresetManager", L"-fromPProPanel",
          L"-convertPrprojToXML_and_getAllMediaPath", L"-replaceAllMediaPathInXml_andConvertToPrproj",
          L"-convertBmdProject", L"-trim", L"-preventShiftIssueForPrProj", L"-sidecarLutFix"})
        EXPECT_TRUE(handlers.contains(name)) << name;
    EXPECT_FALSE(handlers.contains(L"-readCmdFile"));
}
