// hostsim aftereffects params CLIP            the 58 parameters after PARAMS_SETUP, one line each
// hostsim premiere source-settings CLIP [--set NAME=VALUE ...] [--frames A-B --out DIR] [--compare FILE]
//                                       [--bridge importer|unreachable|scripted:FILE]
//                                       [--ss-pointer keep|redirect|any] [--host-tc N]
// hostsim aftereffects render CLIP [--frames 0-23] [--depth 8|16|32] [--gpu none|opencl|cuda]
//                                  [--threads N] [--move-unlocked] [--legacy] [--size WxH] [--fps F]
//                                  (the comp's size; by default the footage's own, as a comp made from it)
//                                  [--downsample 1/2]
//                                  [--time-remap 0:0,2:1.5] [--set NAME=VALUE ...]
//                                  [--project p.hsproj] [--save p.hsproj] [--out DIR]
#include "CliOptions.h"
#include "EffectProcess.h"
#include "ParamLookup.h"
#include "PremiereProcess.h"
#include "host/effect/aegp_suites.h"
#include "host/effect/pf_suites.h"
#include "io/Png.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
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

// Ends a run: the journal where one was asked for, and the simulator's summary (leaks, violations) on the
// error stream, which also fails the run.
template <typename Process> int finishRun(Process& process, const CommonOptions& common, bool failed)
{
    const std::string summary = process.finish();
    if (!common.journal.empty())
        process.journal().writeJsonLines(common.journal);
    if (!summary.empty())
        std::fprintf(stderr, "%s", summary.c_str());
    return failed || !summary.empty() ? kExitFailed : kExitClean;
}

int report(EffectProcess& process, const CommonOptions& common, bool failed)
{
    for (const auto& message : process.host().messages())
        std::printf("%s: %s\n", message.isError ? "error" : "message", message.text.c_str());
    return finishRun(process, common, failed);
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
// The user's settings, then the effect's parameters and the prefs block it left.
bool applySettings(EffectSession& process, EffectHost& host,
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
    return pictureFromFrame(got.upright(), got.format.inFrameWidth, got.format.inFrameHeight,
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
    // An error the effect shows the user is a failed command, though Premiere Pro hears 0 from it.
    if (process.loaded())
        for (const auto& message : process.effect().messages())
        {
            std::printf("%s: %s\n", message.isError ? "error" : "message", message.text.c_str());
            failed = failed || message.isError;
        }
    for (const auto& event : process.importer().errorEvents())
        std::printf("importer event %d: %s %s\n", event.type, toUtf8(event.title).c_str(),
                    toUtf8(event.text).c_str());
    return finishRun(process, common, failed);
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
int registerPlugin(const std::filesystem::path& plugin)
{
    Journal journal;
    GuardedHeap heap(journal);
    SuiteRegistry suites(journal);
    Faults faults;
    EffectHost host(journal, heap, suites, faults, EffectHostOptions{});
    std::string error;
    if (!host.load(std::filesystem::absolute(plugin), error))
    {
        std::fprintf(stderr, "hostsim: %s\n", error.c_str());
        return kExitFailed;
    }
    std::printf("PiPL: %zu properties\n", host.pipl().size());
    for (const auto& property : host.pipl())
    {
        std::printf("  '%s' %zu bytes:", host::fourCCText(property.key).c_str(), property.data.size());
        for (const uint8_t b : property.data)
            std::printf(" %02x", b);
        std::printf("\n");
    }
    const EffectRegistrationCall& r = host.registration();
    std::printf(
        "registration: name \"%s\", match name \"%s\", category \"%s\", entry \"%s\", kind '%s', API %d.%d, "
        "reserved %d\n",
        r.name.c_str(), r.matchName.c_str(), r.category.c_str(), r.entryPoint.c_str(),
        host::fourCCText(r.kind).c_str(), r.apiMajor, r.apiMinor, r.reserved);
    const std::string summary = journal.violationSummary();
    std::fprintf(stderr, "%s", summary.c_str());
    return summary.empty() ? kExitClean : kExitFailed;
}

namespace
{
// The footage's frame size and length as After Effects learns them, from the importer's file information.
bool footageSize(const std::filesystem::path& clip, const CommonOptions& common, int32_t& width,
                 int32_t& height, double& seconds)
{
    ImporterHostOptions options;
    options.appFourCC = host::fourCC("FXTC");
    options.pluginFolder = std::filesystem::absolute(common.plugins);
    ImporterHost importer(options);
    if (!importer.load())
        return false;
    auto file = importer.openClip(std::filesystem::absolute(clip));
    const bool known = file && file->infoResult == imNoErr && file->info && file->info->imageWidth > 0 &&
                       file->info->imageHeight > 0;
    if (known)
    {
        width = file->info->imageWidth;
        height = file->info->imageHeight;
        if (file->info->timeScale > 0 && file->info->sampleSize > 0)
            seconds = double(file->info->durationFrames) * file->info->sampleSize / file->info->timeScale;
    }
    if (file)
        importer.close(*file);
    importer.shutdown();
    return known;
}

// The error image a frame shows, by its colour's name, or null for a picture: the effect paints the whole
// area one colour when it cannot render the frame.
const char* errorColourOf(const HostWorld& world, int32_t width, int32_t height)
{
    struct Colour
    {
        const char* name;
        float red, green, blue;
    };
    static const Colour colours[] = {{"red", 1.0f, 0.0f, 0.0f},
                                     {"orange", 1.0f, 0.5f, 0.0f},
                                     {"purple", 127 / 255.0f, 0.0f, 127 / 255.0f},
                                     {"dark purple", 128 / 255.0f, 0.0f, 128 / 255.0f},
                                     {"azure", 0.0f, 127 / 255.0f, 1.0f}};
    if (width <= 0 || height <= 0)
        return nullptr;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                if (world.channel(x, y, c) != world.channel(0, 0, c))
                    return nullptr;
    const auto near = [](float a, float b) { return std::fabs(a - b) <= 0.6f / 255.0f; };
    for (const Colour& colour : colours)
        if (near(world.channel(0, 0, 1), colour.red) && near(world.channel(0, 0, 2), colour.green) &&
            near(world.channel(0, 0, 3), colour.blue))
            return colour.name;
    return nullptr;
}
} // namespace

int afterEffectsRender(const std::filesystem::path& clip, const CommonOptions& common,
                       const std::vector<std::string>& arguments)
{
    int32_t first = 0, last = 0, depth = 8, width = 1920, height = 1080, downsample = 1;
    double fps = 24.0;
    uint32_t gpuFramework = PF_GPU_Framework_NONE;
    bool legacy = false, moveUnlocked = false, sized = false;
    int threads = 1;
    std::filesystem::path out, save, project;
    std::vector<std::pair<double, double>> remap;
    std::vector<std::pair<std::string, std::string>> sets;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& a = arguments[i];
        if (a == "--legacy" || a == "--move-unlocked")
        {
            (a == "--legacy" ? legacy : moveUnlocked) = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            return kExitBadArguments;
        const std::string& v = arguments[++i];
        if (a == "--threads" && std::sscanf(v.c_str(), "%d", &threads) == 1 && threads >= 1 && threads <= 64)
            ;
        else if (a == "--frames" && std::sscanf(v.c_str(), "%d-%d", &first, &last) >= 1)
            last = std::max(last, first);
        else if (a == "--depth" && (v == "8" || v == "16" || v == "32"))
            depth = std::atoi(v.c_str());
        else if (a == "--gpu" && (v == "none" || v == "opencl" || v == "cuda"))
            gpuFramework = v == "opencl" ? PF_GPU_Framework_OPENCL
                           : v == "cuda" ? PF_GPU_Framework_CUDA
                                         : PF_GPU_Framework_NONE;
        else if (a == "--size" && std::sscanf(v.c_str(), "%dx%d", &width, &height) == 2 && width > 0 &&
                 height > 0)
            sized = true;
        else if (a == "--downsample" && (v == "1/1" || v == "1/2"))
            downsample = v == "1/2" ? 2 : 1;
        else if (a == "--fps" && std::sscanf(v.c_str(), "%lf", &fps) == 1 && fps > 0)
            ;
        else if (a == "--time-remap")
        {
            std::istringstream keys(v);
            std::string key;
            while (std::getline(keys, key, ','))
            {
                double t = 0, value = 0;
                if (std::sscanf(key.c_str(), "%lf:%lf", &t, &value) != 2)
                    return kExitBadArguments;
                remap.emplace_back(t, value);
            }
        }
        else if (a == "--set" && v.find('=') != std::string::npos)
            sets.emplace_back(v.substr(0, v.find('=')), v.substr(v.find('=') + 1));
        else if (a == "--out")
            out = v;
        else if (a == "--save")
            save = v;
        else if (a == "--project")
            project = v;
        else
        {
            std::fprintf(stderr, "hostsim: bad option %s %s\n", a.c_str(), v.c_str());
            return kExitBadArguments;
        }
    }
    ProfileFolder profile;
    if (!prepareProfile(common, profile))
        return kExitFailed;
    int32_t footageWidth = width, footageHeight = height;
    double footageSeconds = 0.0;
    if (!footageSize(clip, common, footageWidth, footageHeight, footageSeconds))
        std::fprintf(stderr, "hostsim: the footage's size is unknown, the comp is %dx%d\n", width, height);
    if (!sized)
    {
        width = footageWidth;
        height = footageHeight;
    }
    if (gpuFramework != PF_GPU_Framework_NONE && profile.made)
    {
        const std::filesystem::path ini =
            profile.path / "AppData/Roaming/Dorunel/Corvanta/Corvanta_options.ini";
        std::filesystem::create_directories(ini.parent_path());
        std::ofstream(ini) << "[AfterEffects]\naeLayerSettingsGPUEnabled2=true\n";
    }
    EffectProcessOptions options =
        processOptions(clip, common, host::fourCC("FXTC"), "Corvanta_Layer_Settings.aex");
    options.moveUnlocked = moveUnlocked;
    EffectProcess process(std::move(options));
    if (!process.load())
    {
        std::fprintf(stderr, "hostsim: %s\n", process.error().c_str());
        return kExitFailed;
    }
    EffectHost& host = process.host();
    bool failed = process.globalSetup() != PF_Err_NONE;
    if (gpuFramework != PF_GPU_Framework_NONE)
        failed = host.gpuDeviceSetup(gpuFramework) != PF_Err_NONE || failed;
    PF_Err opened = PF_Err_NONE;
    if (!project.empty())
    {
        if (!process.openProject(project, opened))
        {
            std::fprintf(stderr, "hostsim: %s\n", process.error().c_str());
            return kExitFailed;
        }
    }
    else
    {
        // A comp made from the footage: as long as the footage, whichever of its frames are rendered.
        Comp& comp = *host.project().comps.front();
        comp.width = width;
        comp.height = height;
        comp.fps = fps;
        comp.durationSeconds = footageSeconds > 0.0 ? footageSeconds : double(last + 1) / fps;
        FootageItem& footage = *host.project().footage.front();
        footage.durationSeconds = footageSeconds;
        footage.width = footageWidth;
        footage.height = footageHeight;
        opened = process.apply();
    }
    if (opened != PF_Err_NONE)
    {
        // The host takes an effect that could not be set up off the layer: nothing more reaches it.
        std::fprintf(stderr, "hostsim: the effect could not be set up on the layer (%d)\n", opened);
        return report(process, common, true);
    }
    if (!remap.empty())
    {
        host.project().layers.front()->flags |= AEGP_LayerFlag_TIME_REMAPPING;
        host.project().layers.front()->timeRemap = remap;
    }
    for (const auto& [name, text] : sets)
    {
        EffectInstance* instance = process.instance();
        const int32_t index = instance ? findParam(host, *instance, name) : -1;
        double value = 0;
        if (index < 0 || !parseParamValue(instance->params[size_t(index)].def, text, value))
        {
            std::fprintf(stderr, "hostsim: cannot set %s to %s\n", name.c_str(), text.c_str());
            return kExitBadArguments;
        }
        failed = process.edit(index, value) != PF_Err_NONE || failed;
    }
    const uint32_t format = depth == 8    ? PF_PixelFormat_ARGB32
                            : depth == 16 ? PF_PixelFormat_ARGB64
                                          : PF_PixelFormat_ARGB128;
    host.setDownsample(1, uint32_t(downsample));
    // The effect renders the layer: its worlds have the footage's size, whatever the comp's.
    const int32_t worldWidth = footageWidth / downsample;
    const int32_t worldHeight = footageHeight / downsample;
    if (!out.empty())
        std::filesystem::create_directories(out);
    // Several threads render the CPU frames at once, as After Effects does once the effect allows it.
    std::vector<int32_t> frames;
    for (int32_t frame = first; frame <= last; ++frame)
        frames.push_back(frame);
    std::vector<HostWorld> worlds;
    std::vector<PF_Err> results;
    const bool gpu = gpuFramework != PF_GPU_Framework_NONE;
    const bool together = threads > 1 && !gpu && !legacy && process.instance();
    std::vector<int32_t> failedFrames;
    if (together)
    {
        for (size_t i = 0; i < frames.size(); ++i)
            worlds.emplace_back(worldWidth, worldHeight, format);
        results = host.renderSmartFrames(*process.instance(), frames, worlds, threads);
    }
    for (size_t i = 0; i < frames.size() && process.instance(); ++i)
    {
        const int32_t frame = frames[i];
        std::optional<HostWorld> single;
        if (!together)
        {
            single.emplace(gpu ? HostWorld::gpu(worldWidth, worldHeight, 0, 0.0f, gpuFramework)
                               : HostWorld(worldWidth, worldHeight, format));
            results.push_back(gpu      ? host.renderSmartGpu(*process.instance(), frame, *single)
                              : legacy ? host.renderLegacy(*process.instance(), frame, *single)
                                       : host.renderSmart(*process.instance(), frame, *single));
        }
        const HostWorld& world = together ? worlds[i] : *single;
        const PF_Err err = results[i];
        const char* colour = errorColourOf(world, worldWidth, worldHeight);
        if (err != PF_Err_NONE || colour != nullptr)
            failedFrames.push_back(frame);
        if (colour != nullptr)
            std::printf("frame %d: %d, the %s error image\n", frame, err, colour);
        else
            std::printf("frame %d: %d\n", frame, err);
        if (out.empty())
            continue;
        char name[32];
        std::snprintf(name, sizeof(name), "frame_%06d.png", frame);
        std::string why;
        // PNG channels are red, green, blue, alpha; the world's are alpha, red, green, blue.
        if (!writePng(
                out / name, worldWidth, worldHeight,
                depth == 8 && gpuFramework == PF_GPU_Framework_NONE ? 8 : 16,
                [&](int32_t x, int32_t y, int c) { return world.channel(x, y, (c + 1) % 4); }, why))
        {
            std::fprintf(stderr, "hostsim: %s\n", why.c_str());
            failed = true;
        }
    }
    if (!failedFrames.empty())
    {
        std::string list;
        for (const int32_t frame : failedFrames)
            list += (list.empty() ? "" : ", ") + std::to_string(frame);
        std::fprintf(stderr, "hostsim: %zu of %zu frames failed: %s\n", failedFrames.size(), frames.size(),
                     list.c_str());
        failed = true;
    }
    if (!save.empty() && !process.saveProject(save))
    {
        std::fprintf(stderr, "hostsim: %s\n", process.error().c_str());
        failed = true;
    }
    for (const auto& message : host.messages())
        failed = failed || message.isError;
    return report(process, common, failed);
}
} // namespace hostsim::cli
