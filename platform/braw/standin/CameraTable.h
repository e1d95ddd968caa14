#pragma once
// Constants per camera type: attribute lists, ISO lists per analog gain, ranges and default tone
// curves. Every camera shares the built-in table unless an open clip declared its own constants.
#include "braw/clip/ClipDescription.h"

#include <cstdint>
#include <string>

namespace corvanta::braw
{
CameraConstants builtInCameraConstants();

// The constants a clip declared for its camera, in effect from its opening until it is gone; while several
// open clips of one camera declare constants, the last opened one's apply.
class DeclaredCameraConstants
{
public:
    DeclaredCameraConstants(const std::string& cameraType, const CameraConstants& constants);
    ~DeclaredCameraConstants();
    DeclaredCameraConstants(const DeclaredCameraConstants&) = delete;
    DeclaredCameraConstants& operator=(const DeclaredCameraConstants&) = delete;

private:
    const std::string m_cameraType;
    const uint64_t m_id;
};

CameraConstants cameraConstants(const std::string& cameraType);
// Whether the camera reports the range or list of the attribute (four-character code) as read-only.
bool readOnly(const CameraConstants& camera, uint32_t attribute);

std::vector<uint32_t> isoListForAnalogGain(const CameraConstants& camera, float analogGain,
                                           bool gainIsConstant);
// False when the camera has no such gamma or colour-science version.
bool defaultToneCurve(const CameraConstants& camera, const std::string& gamma, uint16_t colorScienceGen,
                      ToneCurve& curve);
bool cameraFails(const CameraConstants& camera, const std::string& call);
} // namespace corvanta::braw
