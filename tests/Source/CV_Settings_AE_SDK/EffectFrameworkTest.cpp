// The framework's helpers that need no host behind them; everything else is tested through the simulator.
#include "EffectFramework.h"

#include "EffectParams.h"
#include "HostApplication.h"
#include "PopupNames.h"
#include "UserMessages.h"
#include "support/TempProfile.h"

#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>

namespace
{
// Builds zeroed input data that carries only a host id and an API version. The defaults 13.25 map
// to release 18.2 in the version table test.
PF_InData hostIn(uint32_t applId, int16_t major = 13, int16_t minor = 25)
{
    PF_InData in{};
    in.appl_id = applId;
    in.version_major = major;
    in.version_minor = minor;
    return in;
}

TEST(PopupNames, AreJoinedWithADashForEmptyEntries)
{
    // An empty list gives an empty string and an empty entry becomes a dash. Characters that can't
    // be carried (U+4E00, byte 0xE9) are dropped, so an entry made only of such characters also
    // becomes a dash.
    EXPECT_EQ(makePopupNames(std::list<std::wstring>{}), "");
    EXPECT_EQ(makePopupNames(std::list<std::wstring>{L""}), "-");
    EXPECT_EQ(makePopupNames(std::list<std::wstring>{L"a", L"\u4e00", L"b"}), "a|-|b");
    EXPECT_EQ(makePopupNames(std::list<std::string>{"x\xe9y", "z"}), "xy|z");
}

TEST(PopupNames, LongerTextIsCutAtTheLastEntryThatFits)
{
    // "aa|bb|cc" is 8 characters long. At limits 7 down to 5 the last whole entry that fits ends
    // "aa|bb" (5 characters), at 4 only "aa" fits, and a single entry longer than the limit leaves
    // nothing.
    EXPECT_EQ(fitPopupNames("aa|bb|cc", 8), "aa|bb|cc");
    EXPECT_EQ(fitPopupNames("aa|bb|cc", 7), "aa|bb");
    EXPECT_EQ(fitPopupNames("aa|bb|cc", 5), "aa|bb");
    EXPECT_EQ(fitPopupNames("aa|bb|cc", 4), "aa");
    EXPECT_EQ(fitPopupNames("aaaa", 3), "");
}

TEST(PopupNames, EveryPopupKeepsTheLengthItWasRegisteredWith)
{
    const std::pair<int32_t, size_t> lengths[] = {{3, 1299}, {10, 21},  {11, 21},  {12, 844}, {16, 209},
                                                  {24, 25},  {34, 909}, {35, 909}, {1, 0},    {18, 0}};
    // The streamed index names the popup whose length differs when a case fails.
    for (const auto& [index, length] : lengths)
        EXPECT_EQ(registeredPopupNamesLength(index), length) << index;
}

TEST(ParamStrings, TableEntries)
{
    // Unknown or empty table slots give an empty string rather than null. The first entry of
    // customBParamMap is one past the first of customAParamMap.
    EXPECT_STREQ(getParamString(37), "Switch A/B");
    EXPECT_STREQ(getParamString(36), "");
    EXPECT_STREQ(getParamString(0), "");
    EXPECT_EQ(customBParamMap[0], customAParamMap[0] + 1);
}

TEST(HostVersionTable, MapsApiVersionsToReleases)
{
    struct Case
    {
        int16_t major, minor;
        VersionInfo expected;
    };
    // Listed API versions map to releases. One beyond the table (13.26, 14.0) comes back as 255
    // followed by the API major and minor. One inside or below the table that has no entry (13.19,
    // 13.1, 12.30) gives a value-initialised VersionInfo.
    const Case cases[] = {{13, 25, {18, 2, 0, 0}},
                          {13, 16, {16, 0, 0, 0}},
                          {13, 3, {11, 0, 1, 0}},
                          {13, 26, {255, 13, 26, 0}},
                          {14, 0, {255, 14, 0, 0}},
                          {13, 19, {}},
                          {13, 1, {}},
                          {12, 30, {}}};
    for (const Case& c : cases)
    {
        const PF_InData in = hostIn(PF_APPL_ID_AFTER_EFFECTS, c.major, c.minor);
        const VersionInfo v = getHostVersionFromApiVersion(&in);
        // memcmp compares the structs byte for byte, so every field of the result must match.
        EXPECT_EQ(std::memcmp(&v, &c.expected, sizeof(v)), 0) << c.major << "." << c.minor;
    }
}

class UserMessages : public corvanta::test::TempProfileTest
{
};

TEST_F(UserMessages, PremiereReturnMessageIsCutToItsBuffer)
{
    const PF_InData in = hostIn(PF_APPL_ID_PREMIERE);
    PF_OutData out{};
    PF_Err err = PF_Err_NONE;
    // 300 characters plus the "BRAW - " prefix exceed return_msg, so the text is cut to 255
    // characters with the prefix kept. As an error (last argument true) it sets the display-error
    // flag, and err stays PF_Err_NONE.
    displayMessageToTheUser(err, &in, &out, 0, std::string(300, 'x'), true);
    EXPECT_EQ(std::strlen(out.return_msg), 255u);
    EXPECT_EQ(std::string(out.return_msg).substr(0, 7), "BRAW - ");
    EXPECT_EQ(out.out_flags, PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    EXPECT_EQ(err, PF_Err_NONE);
}

TEST_F(UserMessages, PremiereWarningLeavesTheFlags)
{
    const PF_InData in = hostIn(PF_APPL_ID_PREMIERE);
    PF_OutData out{};
    PF_Err err = PF_Err_NONE;
    // With the last argument false the text is still written, but out_flags stays 0.
    displayMessageToTheUser(err, &in, &out, 0, std::string("careful"), false);
    EXPECT_STREQ(out.return_msg, "BRAW - careful");
    EXPECT_EQ(out.out_flags, 0u);
}

TEST_F(UserMessages, PremiereWithoutOutDataOnlyLogs)
{
    const PF_InData in = hostIn(PF_APPL_ID_PREMIERE);
    PF_Err err = PF_Err_NONE;
    // With no PF_OutData the message has nowhere to be shown; the call must still leave err
    // untouched.
    displayMessageToTheUser(err, &in, nullptr, 0, std::string("no out data"), true);
    EXPECT_EQ(err, PF_Err_NONE);
}

TEST_F(UserMessages, UnknownHostShowsNothing)
{
    // An application id that matches no host case: neither return_msg nor out_flags is written.
    const PF_InData in = hostIn(0x58585858);
    PF_OutData out{};
    PF_Err err = PF_Err_NONE;
    displayMessageToTheUser(err, &in, &out, 0, std::string("hidden"), true);
    EXPECT_EQ(out.return_msg[0], '\0');
    EXPECT_EQ(out.out_flags, 0u);
}

// A host copy callback that throws, so the test sees what effectMain returns when an exception
// leaves a callback.
char* throwingCopy(char*, const char*)
{
    throw std::runtime_error("host callback failed");
}

// Accepts every parameter so add_param never fails the setup by itself.
PF_Err acceptParam(PF_ProgPtr, int32_t, PF_ParamDef*)
{
    return PF_Err_NONE;
}

class EntryPoint : public corvanta::test::TempProfileTest
{
};

// An effect with no handlers of its own, serving every host.
constexpr EffectHandlers kFrameworkOnly{"PF_Cmd_SEQUENCE_RESETUP",
                                        L"Corvanta_Layer_Settings.log",
                                        PluginKind::LayerSettings,
                                        [](HostApp, PF_InData*, PF_OutData*) { return PF_Err_NONE; },
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};

TEST_F(EntryPoint, NoExceptionReachesTheHost)
{
    PF_InData in = hostIn(PF_APPL_ID_AFTER_EFFECTS);
    const PF_UtilCallbacks utils{throwingCopy, nullptr, nullptr};
    in.utils = &utils;
    in.inter.add_param = acceptParam;
    PF_OutData out{};
    // The runtime_error from throwingCopy is caught inside effectMain and answered with this error
    // code instead of propagating to the host.
    EXPECT_EQ(effectMain(kFrameworkOnly, PF_Cmd_PARAMS_SETUP, &in, &out, nullptr, nullptr, nullptr),
              PF_Err_INTERNAL_STRUCT_DAMAGED);
}

TEST_F(EntryPoint, MissingBasicSuiteIsAnsweredWith516)
{
    PF_InData in = hostIn(PF_APPL_ID_AFTER_EFFECTS);
    PF_OutData out{};
    // hostIn leaves the basic suite pointer null, so GLOBAL_SETUP is refused and no global data is
    // allocated.
    EXPECT_EQ(effectMain(kFrameworkOnly, PF_Cmd_GLOBAL_SETUP, &in, &out, nullptr, nullptr, nullptr),
              PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(out.global_data, nullptr);
}
} // namespace
