#pragma once
// The command line of braw_make_clip, turned into a clip description and an output path.
#include "braw/clip/ClipDescription.h"

#include <filesystem>
#include <string>
#include <vector>

namespace corvanta::braw
{
struct ClipRequest
{
    std::filesystem::path output;
    ClipDescription description;
};

// Throws ClipError naming the option that is wrong.
ClipRequest parseClipOptions(const std::vector<std::string>& arguments);
const char* clipOptionsUsage();
} // namespace corvanta::braw
