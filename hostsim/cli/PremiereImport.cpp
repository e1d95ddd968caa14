/*
 * Imports a clip's frames through the importer host and reports which frames failed, optionally
 * writing PNGs, a contact sheet and a WAV of the audio. importFrames opens the clip through
 * withHost and builds the frame order, splitting it into halves for --seek. It deals that order to
 * worker threads that share one reader and call importFrame. importFrame announces the lookahead
 * frames, fetches one frame, checks it for an error colour, then writes it and keeps it for the
 * sheet; all tallies go into Shared under its mutex. After the workers join, the reader is closed,
 * the sheet and summary are written, and audio is read last.
 */
#include "CliOptions.h"
#include "io/Png.h"
#include "io/Wav.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace hostsim::cli
{
namespace
{
// While the workers run, each access to these fields holds mutex.
struct Shared
{
    std::mutex mutex;
    // Frames already passed to initiateRead, so that overlapping lookahead windows of different
    // threads announce each frame once.
    std::set<int64_t> announced;
    // A std::map keeps the pictures in frame order whichever thread finished first, so the contact
    // sheet comes out in frame order.
    std::map<int64_t, Picture> sheet;
    // Counts frames that were not delivered and PNG writes that failed; an error-coloured frame
    // only goes into failedFrames.
    int failures = 0;
    std::set<int64_t> failedFrames; // without a frame, or showing an error colour
};

// The error colour a delivered frame shows, by its name, or null for a picture: the importer delivers a frame
// it could not decode in one colour, whatever its alpha. Its 16-bit frames hold the 8-bit values times 127
// of 32768, a shade darker than the 8-bit ones.
const char* errorColourOf(const Picture& picture)
{
    struct Colour
    {
        const char* name;
        int red, green, blue;
    };
    static const Colour colours[] = {{"grey", 31, 31, 31}, {"red", 255, 0, 0}, {"orange", 255, 192, 0}};
    // An empty picture has no colour to judge.
    if (picture.rgba.empty())
        return nullptr;
    // Every pixel's red, green and blue must equal the first pixel's; alpha at offset 3 is never
    // compared.
    for (size_t i = 4; i < picture.rgba.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (picture.rgba[i + c] != picture.rgba[c])
                return nullptr;
    const double full = double((1 << picture.bitDepth) - 1);
    // The channel is normalised by full and must lie within 0.015 of value/255; at 8 bits that
    // allows about 3.8 steps, so a grey channel of 28 to 34 matches 31.
    const auto near = [&](size_t c, int value)
    { return std::fabs(picture.rgba[c] / full - value / 255.0) <= 0.015; };
    // The first colour in the list that matches wins.
    for (const Colour& colour : colours)
        if (near(0, colour.red) && near(1, colour.green) && near(2, colour.blue))
            return colour.name;
    return nullptr;
}

// Announces each frame from frame to frame+lookahead-1, not past import.last, that no thread has
// announced yet, then blocks in getFrame; at frame 10 with lookahead 3 it announces 10, 11 and 12,
// and with lookahead 0 nothing.
void importFrame(ImporterHost& host, HostFile& file, HostReader& reader, const ImportOptions& import,
                 int64_t frame, imFrameFormat format, Shared& shared)
{
    for (int64_t f = frame; f < frame + import.lookahead && f <= import.last; ++f)
    {
        bool announce = false;
        {
            // The lock covers only the set insert, so initiateRead runs unlocked and threads can
            // announce in parallel.
            std::lock_guard lock(shared.mutex);
            announce = shared.announced.insert(f).second;
        }
        if (announce)
            host.initiateRead(reader, file, f, format);
    }
    const HostFrame got = host.getFrame(reader, file, frame, format);
    // From here to the return the lock is held, so decoding checks, PNG encoding and writing run
    // one thread at a time.
    std::lock_guard lock(shared.mutex);
    // A frame that was not delivered is a failure even when the result is imNoErr.
    if (got.result != imNoErr || !got.delivered)
    {
        ++shared.failures;
        shared.failedFrames.insert(frame);
        std::printf("frame %lld: GetFrame -> %d without a frame\n", static_cast<long long>(frame),
                    got.result);
        return;
    }
    // Built from the dimensions and pixel format the importer reported, which may differ from the
    // ones asked for.
    Picture picture = pictureFromFrame(got.upright(), got.format.inFrameWidth, got.format.inFrameHeight,
                                       got.format.inPixelFormat);
    // An error-coloured frame is still written and kept for the sheet, but it fails the run
    // through failedFrames.
    if (const char* colour = errorColourOf(picture))
    {
        shared.failedFrames.insert(frame);
        std::printf("frame %lld: the %s error frame\n", static_cast<long long>(frame), colour);
    }
    if (!import.out.empty())
    {
        char name[32];
        // Six-digit padding gives names such as frame_000042.png; 32 bytes hold the name for any
        // 64-bit frame number.
        std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
        std::string error;
        if (!writePng(import.out / name, picture, error))
        {
            ++shared.failures;
            std::fprintf(stderr, "hostsim: %s\n", error.c_str());
        }
    }
    // The picture is moved only after writePng has used it.
    if (!import.contactSheet.empty())
        shared.sheet[frame] = std::move(picture);
}

// The clip's audio from sample frame `from` on, into one WAV file: read in consecutive blocks as the host
// does (each at position -1) or, with an explicit start, each block at its own position.
bool importAudio(ImporterHost& host, HostFile& file, const std::filesystem::path& path, int64_t from)
{
    constexpr uint32_t kBlock = 1000;
    const int64_t total = int64_t(file.info->audioNumSampleFrames);
    const int32_t channels = int32_t(file.info->audioNumChannels);
    // A clip without audio, or with no sample frames or channels, is reported and fails.
    if (!file.info->hasAudio || total <= 0 || channels <= 0)
    {
        std::printf("audio: the clip has none\n");
        return false;
    }
    std::vector<std::vector<float>> all{size_t(channels)};
    std::vector<std::vector<float>> block;
    // A negative from starts at 0 and passes position -1 for every block; otherwise blocks start
    // at from and pass their own position, e.g. from 0 with 2500 frames reads at 0, 1000 and 2000.
    for (int64_t position = std::max<int64_t>(from, 0); position < total; position += kBlock)
    {
        if (host.importAudio(file, kBlock, channels, block, from < 0 ? -1 : position) != imNoErr)
        {
            std::printf("audio: ImportAudio7 failed at sample frame %lld\n",
                        static_cast<long long>(position));
            return false;
        }
        // The last block is trimmed; at position 2000 of 2500 only 500 frames are kept, so each
        // block must hold at least that many samples for every channel.
        const auto frames = size_t(std::min<int64_t>(kBlock, total - position));
        for (size_t c = 0; c < all.size(); ++c)
            all[c].insert(all[c].end(), block[c].begin(), block[c].begin() + long(frames));
    }
    std::string error;
    // The sample rate is rounded to the nearest whole number.
    if (!writeWav(path, all, uint32_t(std::lround(file.info->audioSampleRate)), error))
    {
        std::fprintf(stderr, "hostsim: %s\n", error.c_str());
        return false;
    }
    std::printf("audio: %lld sample frames of %d channels, written to %s\n",
                static_cast<long long>(all.empty() ? 0 : all[0].size()), channels, path.c_str());
    return true;
}
} // namespace

// Returns kExitClean only when every frame was delivered, written and free of an error colour, and
// any requested audio import succeeded.
int importFrames(const std::filesystem::path& clip, const CommonOptions& common, ImporterHostOptions options,
                 const ImportOptions& import)
{
    return withHost(
        clip, common, std::move(options),
        [&](ImporterHost& host, HostFile& file)
        {
            if (file.infoResult != imNoErr)
                return kExitFailed;
            // A width or height of zero or less falls back to the clip's own size.
            imFrameFormat format{import.width > 0 ? import.width : int32_t(file.info->imageWidth),
                                 import.height > 0 ? import.height : int32_t(file.info->imageHeight),
                                 import.pixelFormat};
            HostReader reader;
            if (host.createReader(file, reader) != imNoErr)
                return kExitFailed;
            // The range is clamped to the clip, so --frames 0-999 on a 240-frame clip imports
            // 0-239; clamped carries that end so lookahead stops there too.
            const int64_t last = std::min<int64_t>(import.last, int64_t(file.info->durationFrames) - 1);
            ImportOptions clamped = import;
            clamped.last = last;
            if (!import.out.empty())
                std::filesystem::create_directories(import.out);
            Shared shared;
            std::vector<int64_t> order;
            for (int64_t f = import.first; f <= last; ++f)
                order.push_back(f);
            // Frames 0-9 become 5-9 followed by 0-4; ranges of four frames or fewer keep their
            // order.
            if (import.seek && order.size() > 4)
            {
                // Jumps between the halves of the range, as a user scrubbing back and forth.
                std::vector<int64_t> jumped(order.begin() + long(order.size() / 2), order.end());
                jumped.insert(jumped.end(), order.begin(), order.begin() + long(order.size() / 2));
                order = jumped;
            }
            // Indices are dealt round-robin, so with 3 threads thread 0 takes order[0], order[3],
            // order[6] and so on.
            const int threads = std::max(1, import.threads);
            std::vector<std::thread> workers;
            for (int t = 0; t < threads; ++t)
                workers.emplace_back(
                    [&, t]
                    {
                        for (size_t i = size_t(t); i < order.size(); i += size_t(threads))
                        {
                            // With one thread, a jump in the order such as 9 followed by 0 first
                            // sends aiFlush through asyncCall; with several threads no flush is
                            // sent.
                            if (import.seek && i > 0 && order[i] != order[i - 1] + 1 && threads == 1)
                                host.asyncCall(reader, aiFlush, reader.reader);
                            importFrame(host, file, reader, clamped, order[i], format, shared);
                        }
                    });
            // The workers must finish before the reader they share is closed.
            for (auto& w : workers)
                w.join();
            host.closeReader(reader);
            if (!import.contactSheet.empty() && !shared.sheet.empty())
            {
                std::vector<Picture> pictures;
                for (auto& [frame, picture] : shared.sheet)
                    pictures.push_back(std::move(picture));
                std::string error;
                if (!writePng(import.contactSheet, contactSheet(pictures, 4, 320), error))
                    std::fprintf(stderr, "hostsim: %s\n", error.c_str());
                else
                    std::printf("contact sheet: %s\n", import.contactSheet.c_str());
            }
            // Reports the clamped range and the undelivered count; error-coloured frames are
            // listed separately below.
            std::printf("frames %lld-%lld delivered (%d without a frame)%s%s\n",
                        static_cast<long long>(import.first), static_cast<long long>(last), shared.failures,
                        import.out.empty() ? "" : ", written to ", import.out.c_str());
            if (!shared.failedFrames.empty())
            {
                std::string list;
                // The set lists the failed frames in ascending order.
                for (const int64_t frame : shared.failedFrames)
                    list += (list.empty() ? "" : ", ") + std::to_string(frame);
                std::fprintf(stderr, "hostsim: %zu of %zu frames failed: %s\n", shared.failedFrames.size(),
                             order.size(), list.c_str());
            }
            // A failed audio import returns kExitFailed whatever the frames did.
            if (!import.audio.empty() && !importAudio(host, file, import.audio, import.audioFrom))
                return kExitFailed;
            return shared.failures == 0 && shared.failedFrames.empty() ? kExitClean : kExitFailed;
        });
}
} // namespace hostsim::cli
