// Clip files as the decoder meets them: any file with the clip extension, damaged or cut short. Every frame
// a clip lists is read and inflated; a clip whose frames and audio all pass their checks is written back,
// and our own copy must read back the same.
#include "braw/clip/ClipFile.h"

#include "FuzzScratch.h"
#include "braw/clip/ClipError.h"
#include "braw/clip/ClipWriter.h"
#include "braw/clip/MosaicCodec.h"

#include <cstdlib>

namespace
{
using corvanta::braw::ClipError;
using corvanta::braw::ClipFile;

struct ClipContents
{
    std::string descriptor;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> audio;
    bool intact = true;
};

// Everything a reader gets from a clip that opens; frames or audio that fail their checks stay empty.
ClipContents readContents(const ClipFile& clip)
{
    ClipContents contents;
    contents.descriptor = corvanta::braw::descriptionToJson(clip.description());
    for (uint64_t i = 0; i < clip.frameCount(); ++i)
    {
        std::vector<uint8_t> frame;
        try
        {
            frame = clip.readFrame(i);
        }
        catch (const ClipError&)
        {
            contents.intact = false;
        }
        try
        {
            (void)corvanta::braw::decodeMosaic(frame.data(), frame.size(), clip.description().width,
                                               clip.description().height);
        }
        catch (const ClipError&)
        {
        }
        contents.frames.push_back(std::move(frame));
    }
    try
    {
        contents.audio = clip.readAudio();
    }
    catch (const ClipError&)
    {
        contents.intact = false;
    }
    return contents;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path path = corvanta::fuzz::writeScratchFile("clip.braw", data, size);
    ClipContents first;
    try
    {
        first = readContents(ClipFile(path));
    }
    catch (const ClipError&)
    {
        return 0;
    }
    if (!first.intact)
        return 0;
    const std::filesystem::path copy = corvanta::fuzz::scratchFolder() / "copy.braw";
    corvanta::braw::writeClipFile(copy, corvanta::braw::descriptionFromJson(first.descriptor), first.frames,
                                  first.audio);
    const ClipContents second = readContents(ClipFile(copy));
    if (second.descriptor != first.descriptor || second.frames != first.frames || second.audio != first.audio)
        std::abort();
    return 0;
}
