/*
 * Runs a command inside a simulated importer host and prints what the importer reports about a
 * clip. withHost prepares a profile folder, temporary unless one is given, and copies the common
 * options into ImporterHost. It then loads the plug-ins, opens the clip and runs the command's
 * body. Afterwards it shuts the host down and prints user messages, registered files and
 * violations, and it removes a temporary profile only when the run gets past loading. premiereInfo
 * is one such body, printing the info record, time info, preferred frame sizes, analysis text and
 * pixel formats.
 */
#include "CliOptions.h"
#include "host/importer/importer_suites.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace hostsim::cli
{
namespace
{
// Takes the bytes from lowest to highest as characters, so 0x64636261 reads as abcd.
std::string pixelFormatName(uint32_t code)
{
    std::string name(4, ' ');
    for (int i = 0; i < 4; ++i)
        name[size_t(i)] = char((code >> (8 * i)) & 0xFF);
    return name;
}

void printInfo(ImporterHost& host, const HostFile& file)
{
    // Dereferences file.info, so the caller must check it first, as premiereInfo does.
    const imFileInfoRec8& i = *file.info;
    std::printf("file info (imGetInfo8 -> %d)\n", file.infoResult);
    std::printf("  @0    has video            %u\n", i.hasVideo);
    std::printf("  @1    has audio            %u\n", i.hasAudio);
    std::printf("  @2    width                %d\n", i.imageWidth);
    std::printf("  @6    height               %d\n", i.imageHeight);
    std::printf("  @14   sub type             %s\n", host::fourCCText(i.subType).c_str());
    std::printf("  @31   one frame            %u\n", i.isStill);
    std::printf("  @82   format name          %s\n", toUtf8(host.stringText(i.formatName)).c_str());
    std::printf("  @162  rate                 %d/%d\n", i.timeScale, i.sampleSize);
    std::printf("  @174  audio channels       %d\n", i.audioNumChannels);
    std::printf("  @178  audio rate           %.1f\n", double(i.audioSampleRate));
    std::printf("  @182  audio sample type    %d\n", i.audioSampleType);
    std::printf("  @186  audio sample frames  %lld\n", static_cast<long long>(i.audioNumSampleFrames));
    std::printf("  @194  value                %d\n", i.value194);
    char16_t matchName[host::kMatchNameCapacity];
    host::readMatchName(i, matchName);
    // The forced terminator keeps the u16string constructor inside the buffer even when the stored
    // name fills it.
    matchName[host::kMatchNameCapacity - 1] = 0;
    std::printf("  @4837 match name           %s\n", toUtf8(std::u16string(matchName)).c_str());
    std::printf("  @5349 duration (frames)    %lld\n", static_cast<long long>(i.durationFrames));
}
} // namespace

// A failed load returns kExitFailed at once; otherwise the result is kExitClean unless opening,
// the body or a violation failed the run.
int withHost(const std::filesystem::path& clip, const CommonOptions& common, ImporterHostOptions options,
             const std::function<int(ImporterHost&, HostFile&)>& body)
{
    std::filesystem::path profile = common.profile;
    bool madeProfile = false;
    // Without --profile, mkdtemp creates a fresh folder from the pattern, and madeProfile marks it
    // for removal unless keepProfile is set.
    if (profile.empty())
    {
        char pattern[] = "/tmp/hostsim-profile-XXXXXX";
        if (!mkdtemp(pattern))
        {
            std::fprintf(stderr, "hostsim: cannot make a profile folder\n");
            return kExitFailed;
        }
        profile = pattern;
        madeProfile = true;
    }
    // The profile replaces USERPROFILE for the whole process.
    setenv("USERPROFILE", profile.c_str(), 1);
    options.pluginFolder = std::filesystem::absolute(common.plugins);
    options.faults = common.faults;
    options.watchdog = std::chrono::seconds(common.watchdogSeconds);
    options.install = common.install;
    // An install without a system root puts it inside the profile folder.
    if (common.install && options.systemRoot.empty())
        options.systemRoot = profile / "system-root";
    int exitCode = kExitClean;
    {
        // The host lives in its own scope, so it is destroyed before the profile folder is
        // removed.
        ImporterHost host(options);
        if (!host.load())
        {
            std::fprintf(stderr, "%s", host.journal().violationSummary().c_str());
            return kExitFailed;
        }
        auto file = host.openClip(clip);
        if (!file)
            exitCode = kExitFailed;
        else
        {
            std::printf("open (imOpenFile8 -> %d), info (imGetInfo8 -> %d)\n", file->openResult,
                        file->infoResult);
            // A failed open or info marks the run failed, but the body still runs so it can
            // report.
            if (file->openResult != imNoErr || file->infoResult != imNoErr)
                exitCode = kExitFailed;
            // A body's failing code replaces exitCode; a clean body keeps an earlier failure.
            const int bodyCode = body(host, *file);
            if (bodyCode != kExitClean)
                exitCode = bodyCode;
            host.close(*file);
        }
        // Shutdown runs before the reports, whether or not the clip opened.
        host.shutdown();
        std::printf("user messages\n");
        for (const auto& e : host.errorEvents())
            std::printf("  [type %d] %s%s%s\n", e.type, toUtf8(e.title).c_str(), e.text.empty() ? "" : " | ",
                        toUtf8(e.text).c_str());
        for (const auto& f : host.registeredFiles())
            std::printf("registered %s (%s)\n", f.path.c_str(), toUtf8(f.description).c_str());
        const std::string violations = host.journal().violationSummary();
        std::printf("violations\n%s", violations.empty() ? "  none\n" : violations.c_str());
        // Any violation fails the run.
        if (!violations.empty())
            exitCode = kExitFailed;
        if (!common.journal.empty())
            host.journal().writeJsonLines(common.journal);
    }
    if (madeProfile && !common.keepProfile)
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing; the failure is ignored.
        std::filesystem::remove_all(profile, ec);
    }
    return exitCode;
}

int premiereInfo(const std::filesystem::path& clip, const CommonOptions& common, ImporterHostOptions options)
{
    return withHost(clip, common, std::move(options),
                    [](ImporterHost& host, HostFile& file)
                    {
                        // The info fields print only when a record exists, but the other queries
                        // still run.
                        if (file.info)
                            printInfo(host, file);
                        imTimeInfoRec8 time{};
                        const int32_t timeResult = host.timeInfo(file, time);
                        // The %.18s bound prints at most 18 characters, so orgtime need not be
                        // terminated.
                        std::printf("time info (imGetTimeInfo8 -> %d)\n  timecode             %.18s\n",
                                    timeResult, time.orgtime);
                        int32_t last = 0;
                        const auto sizes = host.frameSizes(file, last);
                        std::printf("frame sizes (imGetPreferredFrameSize, last -> %d)\n", last);
                        for (const auto& [w, h] : sizes)
                            std::printf("  %dx%d\n", w, h);
                        std::string analysis;
                        const int32_t analysisResult = host.analysis(file, 8192, analysis);
                        std::printf("analysis (imAnalysis -> %d)%s\n", analysisResult, analysis.c_str());
                        std::printf("pixel formats\n");
                        for (uint32_t code : host.pixelFormats())
                            std::printf("  %s (0x%08X)\n", pixelFormatName(code).c_str(), code);
                        // Only the info result decides the body's exit code.
                        return file.infoResult == imNoErr ? kExitClean : kExitFailed;
                    });
}
} // namespace hostsim::cli
