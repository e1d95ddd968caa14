// What reaches the decoder is judged by the pixels it delivers, not by the request's own objects: each
// setting a request carries must change the picture, exactly as a decode with that setting does.
#include "EngineTestSupport.h"
#include "RecordText.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <thread>

using namespace corvanta::test;

namespace
{
struct SettingCase
{
    const char* name;
    std::function<void(SharedPrefs&)> change;
};

void PrintTo(const SettingCase& c, std::ostream* out)
{
    *out << c.name;
}

const SettingCase kSettingCases[] = {
    {"Exposure", [](SharedPrefs& p) { p.frameAttributes.exposure = 1.0f; }},
    {"Iso", [](SharedPrefs& p) { p.frameAttributes.iso = 1600; }},
    {"ColorTemp", [](SharedPrefs& p) { p.frameAttributes.colorTemp = 3200; }},
    {"Tint", [](SharedPrefs& p) { p.frameAttributes.tint = -40; }},
    {"Gamma", [](SharedPrefs& p) { corvanta::records::setFieldText(p.clipAttributes.gamma, L"Linear"); }},
    {"Gamut", [](SharedPrefs& p) { corvanta::records::setFieldText(p.clipAttributes.gamut, L"Rec.2020"); }},
};

// The processed image as the decoder delivered it (CPU memory, the request's own layout).
std::vector<uint8_t> decodedPixels(const SharedPrefs& prefs, uint64_t clipID)
{
    dnBRAW_Request request(true);
    request.setup(0, 2, clipID, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
    request.m_resourceFormat = blackmagicRawResourceFormatRGBAU8;
    request.m_decodeScale = blackmagicRawResolutionScaleFull;
    request.m_prefs = prefs;
    EXPECT_EQ(theManager()->ProcessFrameSync(&request, false, false), 0u);
    EXPECT_FALSE(request.failed());
    std::vector<uint8_t> pixels;
    if (request.m_resource != nullptr)
    {
        const auto* bytes = static_cast<const uint8_t*>(request.m_resource);
        pixels.assign(bytes, bytes + request.m_resourceSizeBytes);
    }
    request.Release();
    return pixels;
}
} // namespace

class DecodeSettingsTest : public EngineTest, public ::testing::WithParamInterface<SettingCase>
{
};

TEST_P(DecodeSettingsTest, ChangesThePixels)
{
    bringUp();
    const uint64_t clipID = addClip("settings.braw", 2);
    SharedPrefs base;
    base.useClipAndFrameAttributes = 1;
    SharedPrefs changed = base;
    GetParam().change(changed);
    const std::vector<uint8_t> before = decodedPixels(base, clipID);
    const std::vector<uint8_t> after = decodedPixels(changed, clipID);
    ASSERT_EQ(before.size(), 64u * 36u * 4u);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(before, after);
    // The same settings without the flag decode the clip's own: the request's settings are not used.
    changed.useClipAndFrameAttributes = 0;
    base.useClipAndFrameAttributes = 0;
    EXPECT_EQ(decodedPixels(changed, clipID), decodedPixels(base, clipID));
}

INSTANTIATE_TEST_SUITE_P(Settings, DecodeSettingsTest, ::testing::ValuesIn(kSettingCases),
                         [](const auto& info) { return std::string(info.param.name); });

class SyncOwnershipTest : public EngineTest
{
};

// A synchronous caller's request lives on its stack and goes back only to that caller: another thread asking
// the queue for the same frame neither gets it nor is told to wait for it.
TEST_F(SyncOwnershipTest, QueueNeverHandsOutASynchronousCallersRequest)
{
    dnBRAW_Manager& manager = bringUp();
    const uint64_t clipID = addClip("slow.braw", 2, {{"SlowRead", 0}});
    std::thread caller(
        [&]
        {
            CountingRequest mine(&m_counters);
            mine.setup(0, 2, clipID, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
            EXPECT_EQ(manager.ProcessFrameSync(&mine, false, false), 0u);
            EXPECT_FALSE(mine.failed());
        });
    while (manager.queuedJobCount() == 0 && m_counters.processed.load() == 0)
        std::this_thread::yield();
    dnBRAW_Request probe(true);
    probe.setup(0, 2, clipID, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
    probe.m_queueID = kAllQueues;
    dnBRAW_Request* out = nullptr;
    bool processing = true;
    manager.FindInQueue(&probe, out, processing);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(processing);
    caller.join();
    EXPECT_EQ(m_counters.processed.load(), 1);
}
