#pragma once
// Constants per camera type: attribute lists, ISO lists per analog gain, ranges and default tone
// curves. Every camera shares the built-in table unless an open clip declared its own constants.
#include "braw/clip/ClipDescription.h"

#include <string>

namespace corvanta::braw
{
CameraConstants builtInCameraConstants();
void registerCameraConstants(const std::string& cameraType, const CameraConstants& constants);
CameraConstants cameraConstants(const std::string& cameraType);

std::vector<uint32_t> isoListForAnalogGain(const CameraConstants& camera, float analogGain,
                                           bool gainIsConstant);
// False when the camera has no such gamma or colour-science version.
bool defaultToneCurve(const CameraConstants& camera, const std::string& gamma, uint16_t colorScienceGen,
                      ToneCurve& curve);
bool cameraFails(const CameraConstants& camera, const std::string& call);
} // namespace corvanta::braw
