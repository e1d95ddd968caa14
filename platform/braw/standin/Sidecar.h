#pragma once
// The JSON sidecar beside a clip ("<clip>.sidecar"): its RAW keys override the clip's attributes
// and every frame's settings when the clip opens, and its 3D LUT becomes the sidecar LUT.
#include "braw/clip/ClipDescription.h"

#include <filesystem>
#include <memory>
#include <string>

namespace corvanta::braw
{
struct SidecarOutcome
{
    bool present = false;
    // Empty when the file was read; else why it was not applied.
    std::string error;
};

std::filesystem::path sidecarPathFor(const std::filesystem::path& clipPath);
SidecarOutcome applySidecar(const std::filesystem::path& sidecarPath, ClipSettings& clip,
                            std::vector<FrameSettings>& frames, std::shared_ptr<const Lut3D>& lut);
} // namespace corvanta::braw
