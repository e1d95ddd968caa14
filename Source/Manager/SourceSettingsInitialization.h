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

// Builds the clip's record from the clip, the codec's constants and its first frame's attributes, and
// attaches it to the clip only when every step worked. The result is also written to `status`.
ResultStatus initClipSourceSettingsInitData(ResultStatus& status, dnBRAW_Clip& clip, IBlackmagicRaw* codec,
                                            const FrameAttributes& firstFrame);

// Fills `record`'s clipPrefs, analog gain fields and LUT flags from the clip's processing attributes.
ResultStatus initClipSourceSettingsInitDataSharedPrefs(ResultStatus& status, dnBRAW_Clip& clip,
                                                       SourceSettingsInitData& record,
                                                       const FrameAttributes& firstFrame);

// Fills the lists, default tone curves and ranges of a record whose analogGain and analogGainIsConstant are
// set. The first failure stops it; a list that is too long leaves its count at 0.
ResultStatus initConstantsSourceSettingsInitData(ResultStatus& status, SourceSettingsInitData& record,
                                                 IBlackmagicRaw* codec, BSTR cameraType);
