#pragma once
// What the SDK applied to a read frame, read back into the decode-settings record.
#include "ResultStatus.h"
#include "SharedPrefs.h"
#include "braw/BlackmagicRawAPI.h"

// Reads ISO, white balance, tint, exposure and timecode of `frame`; the first failure stops the reading,
// keeping the fields read before it.
[[nodiscard]] ResultStatus getFrameAttributesFromBM(IBlackmagicRawFrame* frame, FrameAttributes& attributes);
