// hostsim aftereffects params CLIP            the 58 parameters after PARAMS_SETUP, one line each
// hostsim premiere source-settings CLIP [--set NAME=VALUE ...] [--frames A-B --out DIR] [--compare FILE]
//                                       [--bridge importer|unreachable|scripted:FILE]
//                                       [--ss-pointer keep|redirect|any] [--host-tc N]
#include "CliOptions.h"
#include "EffectProcess.h"
#include "ParamLookup.h"
#include "PremiereProcess.h"
#include "io/Png.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace hostsim::cli
{
namespace
{
struct SourceSettingsRun
{
    std::vector<std::pair<std::string, std::string>> sets;
    ImportOptions import;
    std::filesystem::path compare; // frame `import.first` with the camera's settings beside the user's
};

struct ProfileFolder
{
    std::filesystem::path path;
    bool made = false;
    bool keep = false;
    ~ProfileFolder()
    {
        if (made && !keep)
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};

bool prepareProfile(const CommonOptions& common, ProfileFolder& profile)
{
    profile.path = common.profile;
    profile.keep = common.keepProfile;
    if (profile.path.empty())
    {
        char pattern[] = "/tmp/hostsim-profile-XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        profile.path = pattern;
        profile.made = true;
    }
    setenv("USERPROFILE", profile.path.c_str(), 1);
    return true;
}

EffectProcessOptions processOptions(const std::filesystem::path& clip, const CommonOptions& common,
                                    uint32_t applId, const char* plugin)
{
    EffectProcessOptions options;
    options.pluginFolder = std::filesystem::absolute(common.plugins);
    options.pluginFile = plugin;
    options.clip = std::filesystem::absolute(clip);
    options.host.applId = applId;
    options.faults = common.faults;
    options.watchdog = std::chrono::seconds(common.watchdogSeconds);
    return options;
}

int report(EffectProcess& process, const CommonOptions& common, bool failed)
{
    for (const auto& message : process.host().messages())
        std::printf("%s: %s\n", message.isError ? "error" : "message", message.text.c_str());
    const std::string summary = process.finish();
    if (!common.journal.empty())
        process.journal().writeJsonLines(common.journal);
    if (!summary.empty())
        std::fprintf(stderr, "%s", summary.c_str());
    return failed || !summary.empty() ? kExitFailed : kExitClean;
}
} // namespace

int afterEffectsParams(const std::filesystem::path& clip, const CommonOptions& common)
{
    ProfileFolder profile;
    if (!prepareProfile(common, profile))
        return kExitFailed;
    EffectProcess process(processOptions(clip, common, host::fourCC("FXTC"), "Corvanta_Layer_Settings.aex"));
    if (!process.load())
    {
        std::fprintf(stderr, "hostsim: %s\n", process.error().c_str());
        return kExitFailed;
    }
    bool failed = process.globalSetup() != PF_Err_NONE;
    EffectHost& host = process.host();
    EffectInstance& instance = host.newInstance(host.project().layers.front().get());
    failed = host.send(PF_Cmd_PARAMS_SETUP, instance) != PF_Err_NONE || failed;
    for (const auto& line : host.describeParams(instance))
        std::printf("%s\n", line.c_str());
    return report(process, common, failed);
}

namespace
{
// The user's settings, then the effect's parameters and the prefs block it left; `Process` is an
// EffectProcess or a PremiereProcess.
template <typename Process>
bool applySettings(Process& process, EffectHost& host,
                   const std::vector<std::pair<std::string, std::string>>& sets, bool& badArgument)
{
    bool failed = false;
    for (const auto& [name, text] : sets)
    {
        EffectInstance& instance = *process.instance();
        const int32_t index = findParam(host, instance, name);
        double value = 0;
        if (index < 0 || !parseParamValue(instance.params[size_t(index)].def, text, value))
        {
            std::fprintf(stderr, "hostsim: cannot set %s to %s\n", name.c_str(), text.c_str());
            badArgument = true;
            return true;
        }
        failed = process.edit(index, value) != PF_Err_NONE || failed;
    }
    for (const auto& line : host.describeParams(*process.instance()))
        std::printf("%s\n", line.c_str());
    return failed;
}

void printPrefs(const std::vector<uint8_t>& prefs)
{
    std::printf("prefs:");
    for (size_t i = 0; i < prefs.size(); ++i)
        std::printf("%s%02x", i % 32 == 0 ? "\n  " : " ", prefs[i]);
    std::printf("\n");
}

// The importer's frame `index` as a picture, or an empty one when none was delivered.
Picture decodedFrame(PremiereProcess& process, int64_t index)
{
    const imFrameFormat format = process.fullFrame();
    const HostFrame got = process.frame(index, format);
    if (got.result != imNoErr || !got.delivered)
    {
        std::printf("frame %lld: GetFrame -> %d without a frame\n", static_cast<long long>(index),
                    got.result);
        return {};
    }
    return pictureFromFrame(got.pixels, got.format.inFrameWidth, got.format.inFrameHeight,
                            got.format.inPixelFormat);
}

// Small frames enlarged by whole pixels, so the two settings can be told apart at a glance.
Picture enlarged(const Picture& picture)
{
    constexpr int32_t kWanted = 480;
    const int32_t factor = picture.width > 0 ? std::max(1, kWanted / picture.width) : 1;
    Picture out{picture.width * factor, picture.height * factor, picture.bitDepth, {}};
    out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x)
            for (size_t c = 0; c < 4; ++c)
                out.rgba[(size_t(y) * size_t(out.width) + size_t(x)) * 4 + c] =
                    picture.rgba[(size_t(y / factor) * size_t(picture.width) + size_t(x / factor)) * 4 + c];
    return out;
}

// Premiere Pro with the importer and the effect: the frames asked for after the user's settings are the
// importer's, decoded with the prefs the effect translated.
int premiereWithImporter(const std::filesystem::path& clip, const CommonOptions& common,
                         PremiereProcessOptions options, const SourceSettingsRun& run)
{
    ProfileFolder profile;
    if (!prepareProfile(common, profile))
        return kExitFailed;
    options.pluginFolder = std::filesystem::absolute(common.plugins);
    options.clip = std::filesystem::absolute(clip);
    options.importer.faults = common.faults;
    options.importer.watchdog = std::chrono::seconds(common.watchdogSeconds);
    PremiereProcess process(std::move(options));
    bool failed = !process.load();
    if (failed)
        std::fprintf(stderr, "hostsim: %s\n", process.error().c_str());
    Picture before;
    if (!failed)
    {
        failed = process.globalSetup() != PF_Err_NONE;
        failed = process.apply() != PF_Err_NONE || failed;
        if (!run.compare.empty())
            before = decodedFrame(process, run.import.first);
        bool badArgument = false;
        failed = applySettings(process, process.effect(), run.sets, badArgument) || failed;
        if (badArgument)
            return kExitBadArguments;
        printPrefs(process.prefs());
    }
    const bool frames = !failed && !run.import.out.empty();
    if (frames)
        std::filesystem::create_directories(run.import.out);
    const int64_t count = failed ? 0 : int64_t(process.clip().info->durationFrames);
    for (int64_t f = run.import.first; frames && f <= std::min(run.import.last, count - 1); ++f)
    {
        const Picture picture = decodedFrame(process, f);
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(f));
        std::string error;
        if (picture.rgba.empty() || !writePng(run.import.out / name, picture, error))
        {
            failed = true;
            if (!error.empty())
                std::fprintf(stderr, "hostsim: %s\n", error.c_str());
        }
    }
    if (!failed && !run.compare.empty())
    {
        const Picture after = decodedFrame(process, run.import.first);
        std::string error;
        if (before.rgba.empty() || after.rgba.empty() ||
            !writePng(run.compare, enlarged(contactSheet({before, after}, 2, before.width)), error))
        {
            failed = true;
            std::fprintf(stderr, "hostsim: no comparison written %s\n", error.c_str());
        }
        else
            std::printf("camera settings (left) and the effect's settings (right): %s\n",
                        run.compare.c_str());
    }
    if (process.loaded())
        for (const auto& message : process.effect().messages())
            std::printf("%s: %s\n", message.isError ? "error" : "message", message.text.c_str());
    for (const auto& event : process.importer().errorEvents())
        std::printf("importer event %d: %s %s\n", event.type, toUtf8(event.title).c_str(),
                    toUtf8(event.text).c_str());
    const std::string summary = process.finish();
    if (!common.journal.empty())
        process.journal().writeJsonLines(common.journal);
    if (!summary.empty())
        std::fprintf(stderr, "%s", summary.c_str());
    return failed || !summary.empty() ? kExitFailed : kExitClean;
}
} // namespace

int premiereSourceSettings(const std::filesystem::path& clip, const CommonOptions& common,
                           const std::vector<std::string>& arguments, const ImportOptions& import)
{
    SourceSettingsRun run;
    run.import = import;
    EffectProcessOptions scripted =
        processOptions(clip, common, host::fourCC("PrMr"), "Corvanta_Source_Settings.aex");
    PremiereProcessOptions premiere;
    bool useScripted = false;
    if (arguments.size() % 2 != 0)
        return kExitBadArguments;
    for (size_t i = 0; i + 1 < arguments.size(); i += 2)
    {
        const std::string& a = arguments[i];
        const std::string& v = arguments[i + 1];
        if (a == "--set")
        {
            const size_t eq = v.find('=');
            if (eq == std::string::npos)
            {
                std::fprintf(stderr, "hostsim: --set needs NAME=VALUE\n");
                return kExitBadArguments;
            }
            run.sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        }
        else if (a == "--compare")
            run.compare = v;
        else if (a == "--bridge" && v == "importer")
            premiere.bridge = PremiereBridge::Importer;
        else if (a == "--bridge" && v == "unreachable")
            premiere.bridge = PremiereBridge::Unreachable;
        else if (a == "--bridge" && v.starts_with("scripted:"))
        {
            std::ifstream in(v.substr(9), std::ios::binary);
            if (!in)
                return kExitBadArguments;
            useScripted = true;
            scripted.bridge = BridgeMode::Scripted;
            scripted.scriptedRecord.assign(std::istreambuf_iterator<char>(in), {});
        }
        else if (a == "--ss-pointer" && (v == "keep" || v == "redirect" || v == "any"))
            premiere.pointerRule = v == "keep"       ? RecordPointerRule::Keep
                                   : v == "redirect" ? RecordPointerRule::Redirect
                                                     : RecordPointerRule::Any;
        else if (a == "--host-tc")
            premiere.hostTimecode = std::atoi(v.c_str());
        else
        {
            std::fprintf(stderr, "hostsim: unknown option %s\n", a.c_str());
            return kExitBadArguments;
        }
    }
    if (!useScripted)
        return premiereWithImporter(clip, common, std::move(premiere), run);
    ProfileFolder profile;
    if (!prepareProfile(common, profile))
        return kExitFailed;
    EffectProcess process(std::move(scripted));
    if (!process.load())
    {
        std::fprintf(stderr, "hostsim: %s\n", process.error().c_str());
        return kExitFailed;
    }
    bool failed = process.globalSetup() != PF_Err_NONE;
    failed = process.apply() != PF_Err_NONE || failed;
    bool badArgument = false;
    failed = applySettings(process, process.host(), run.sets, badArgument) || failed;
    if (badArgument)
        return kExitBadArguments;
    printPrefs(process.instance()->prefs);
    return report(process, common, failed);
}
} // namespace hostsim::cli
