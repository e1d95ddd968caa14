#pragma once
// The 58 parameters both settings effects show, their text table, index lists and setting maps.
#include "host/effect/effect_params.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

constexpr int32_t kParamCount = 58;

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data);

// Entry `index` of the text table (0 to 37).
const char* getParamString(uint32_t index);
// A popup's entries joined by "|" into the text the host shows; an entry that is empty once narrowed
// becomes "-".
std::string makePopupNames(const std::list<std::wstring>& entries);
std::string makePopupNames(const std::list<std::string>& entries);
// The length of the entries text a popup was registered with (0 for a parameter that is no popup): the host
// keeps a buffer of exactly that length, which later entries must fit.
size_t registeredPopupNamesLength(int32_t index);
// The name and valid range a float slider was registered with (none for a parameter that is no slider): a
// value written into the slider stays inside the range.
struct SliderRange
{
    const char* name;
    float min;
    float max;

    // A value the slider can show; not a NaN.
    bool holds(double value) const { return value >= min && value <= max; }
    double nearest(double value) const { return std::clamp(value, double(min), double(max)); }
};
std::optional<SliderRange> registeredSliderRange(int32_t index);
// The name of the version button: "v2.5.3" and two blanks.
std::string versionButtonName();

extern const std::vector<int32_t> alwaysEnabledParamIndices;
extern const std::vector<int32_t> resetButtonParamIndices;
extern const std::vector<int32_t> sidecarButtonParamIndices;
extern const std::vector<int32_t> customAParamIndices;
extern const std::vector<int32_t> customAGammaControlParamIndices;
extern const std::vector<int32_t> customALutParamIndices;
extern const std::vector<int32_t> customBParamIndices;
extern const std::vector<int32_t> customBGammaControlParamIndices;
extern const std::vector<int32_t> customBLutParamIndices;
extern const std::vector<int32_t> groupStartParamIndices;

constexpr size_t kParamMapSize = 20;
extern const std::array<int32_t, kParamMapSize> customAParamMap;
extern const std::array<int32_t, kParamMapSize> customBParamMap;

constexpr int32_t kParamVersionButton = 1;
constexpr int32_t kParamPresetPopup = 3;
constexpr int32_t kParamLoadPreset = 4;
constexpr int32_t kParamSavePreset = 5;
constexpr int32_t kParamManagePreset = 6;
constexpr int32_t kParamDecodeUsing = 8;
constexpr int32_t kParamSwitchAB = 9;
constexpr int32_t kParamLoadSidecar = 54;
constexpr int32_t kParamUpdateSidecar = 55;
constexpr int32_t kParamResetBRAWDefault = 56;
constexpr int32_t kParamResetCameraMetadata = 57;
