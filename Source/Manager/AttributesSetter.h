#pragma once
// The decode settings of a SharedPrefs record handed to the SDK as clip and frame processing attributes.
// A refused attribute is logged and the others are still set.
#include "SharedPrefs.h"
#include "braw/BlackmagicRawAPI.h"

constexpr const char16_t* kCustomGammaName = u"Blackmagic Design Custom";

// Whether the tone curve of `attributes` applies: only under the custom gamma, compared exactly.
bool usesCustomGamma(const ClipAttributes& attributes);

void fillClipProcessingAttributesFromPrefs(IBlackmagicRawClipProcessingAttributes* processingAttributes,
                                           const ClipAttributes& attributes);
void fillFrameProcessingAttributesFromPrefs(IBlackmagicRawFrameProcessingAttributes* processingAttributes,
                                            const FrameAttributes& attributes);
