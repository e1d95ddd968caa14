#pragma once
// Premiere Pro: a live model's camera values kept in step with the clip's description in the importer.
#include "EffectFramework.h"

// The importer describes the clip again when its sidecar is reloaded: the model takes the camera values of
// that description (and raises what shows them), so that a Custom set starting from them starts from the
// clip as it decodes now. A model without the importer's description, an importer that cannot be asked or
// answers for another clip leave the model as it was. True when the model holds the clip's camera values as
// the importer describes them now.
bool refreshCameraValues(EffectManager_AE& model, PF_InData* in_data);
// A shown Custom set on the As Shot white balance has its sliders written with the camera's pair: the set
// hidden while a reload changed that pair still shows the old one.
void showCameraWhiteBalance(EffectManager_AE& model);
