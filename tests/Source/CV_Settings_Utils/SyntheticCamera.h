#pragma once
#include "EffectManager.h"

#include <exception>
// Builds the init record of a made-up camera, so model tests need no clip and no SDK.
#include "SourceSettingsInitData.h"
#include "support/TempProfile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvanta::test
{
struct SyntheticCamera
{
    std::u16string path = u"/clips/day1/A001_C001.braw";
    std::vector<uint16_t> colorScienceVersions{4, 5};
    std::vector<std::u16string> gamutNames; // empty: the 13 model names in their order
    std::vector<std::u16string> gammaNames; // empty: the 14 model names in their order
    std::vector<uint32_t> isoList{200, 400, 800, 1600, 3200};
    uint8_t embeddedLut = 1;
    uint8_t sidecarLut = 0;
};

// The camera's current values: colour science 5, "Rec.709", ISO 800, 5600 K / tint 3, exposure 0.5, gamma
// "Blackmagic Design Video", LUT "Embedded". Ranges: 2000-50000 K, tint -150-150, exposure -5-5, tone values
// 0-2. Gamma g of colour-science entry c has contrast 0.5 + g / 100 + c / 10; "ACEScct" is unavailable in
// entry 0.
std::unique_ptr<SourceSettingsInitData> makeInitData(const SyntheticCamera& camera = {});

float defaultContrast(size_t colorScienceIndex, size_t gammaIndex);

// A model initialised from the synthetic camera.
std::unique_ptr<EffectManager> makeModel(int32_t pluginId = 0, const SyntheticCamera& camera = {});

// The text of what `call` throws, or "no error".
template <typename Call> std::string errorOf(Call call)
{
    try
    {
        call();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "no error";
}

// Starts file logging at INFO into the test's own profile and reads back what was written.
class LoggedTest : public TempProfileTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    std::string logText() const;
};
} // namespace corvanta::test
