#pragma once
// Reading a clip's settings back from the SDK: what the SDK applied to a read frame, and the clip's
// source-settings init data (its current settings, choice lists, ranges and default tone curves).
#include "ResultStatus.h"
#include "SharedPrefs.h"
#include "SourceSettingsInitData.h"
#include "braw/BlackmagicRawAPI.h"

class dnBRAW_Clip;

// Reads ISO, white balance, tint, exposure and timecode of `frame`; the first failure stops the reading,
// keeping the fields read before it.
[[nodiscard]] ResultStatus getFrameAttributesFromBM(IBlackmagicRawFrame* frame, FrameAttributes& attributes);

// Builds the clip's record from the clip, its SDK clip `sdkClip`, the codec's constants and its first frame's
// attributes, and attaches it to the clip only when every step worked. The result is also written to
// `status`. The caller holds a reference of its own to `sdkClip` for the whole build
// (dnBRAW_Manager::sdkClip): an open of the clip's path on another thread may reload the clip and release the
// clip's own at any time.
ResultStatus initClipSourceSettingsInitData(ResultStatus& status, dnBRAW_Clip& clip,
                                            IBlackmagicRawClip* sdkClip, IBlackmagicRaw* codec,
                                            const FrameAttributes& firstFrame);

// Fills `record`'s clipPrefs, analog gain fields and LUT flags from the processing attributes of `sdkClip`,
// the clip's SDK clip with a reference the caller holds.
ResultStatus initClipSourceSettingsInitDataSharedPrefs(ResultStatus& status, dnBRAW_Clip& clip,
                                                       IBlackmagicRawClip* sdkClip,
                                                       SourceSettingsInitData& record,
                                                       const FrameAttributes& firstFrame);

// Fills the lists, default tone curves and ranges of a record whose analogGain and analogGainIsConstant are
// set. The first failure stops it; a list that is too long leaves its count at 0.
ResultStatus initConstantsSourceSettingsInitData(ResultStatus& status, SourceSettingsInitData& record,
                                                 IBlackmagicRaw* codec, BSTR cameraType);
