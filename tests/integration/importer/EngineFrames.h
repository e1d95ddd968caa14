#pragma once
// The decode engine in the test's own process, beside the importer the host simulator loads: what a frame of
// a clip is when the engine alone decodes it and converts it into a host layout, to compare the importer's
// frames with. The engine lives as long as the object, so no SDK object of it outlives the test.
#include "host/importer/importer_records.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace corvanta::test
{
class EngineFrames
{
public:
    EngineFrames();
    ~EngineFrames();
    EngineFrames(const EngineFrames&) = delete;
    EngineFrames& operator=(const EngineFrames&) = delete;

    // The frame's pixels as HostFrame holds them (row 0 first, rows packed), or nothing when the engine
    // could not decode it. The clip is opened the first time it is asked for, and kept as it was then.
    std::vector<uint8_t> frame(const std::filesystem::path& clip, uint64_t index,
                               const imFrameFormat& format);
};
} // namespace corvanta::test
