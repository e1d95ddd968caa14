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
// The user's settings, each as an edit of its parameter; true when an edit failed. A name the effect has
// no parameter for, or a value its parameter cannot take, stops at once with `badArgument` set.
bool editParams(EffectSession& process, EffectHost& host,
                const std::vector<std::pair<std::string, std::string>>& sets, bool& badArgument)
{
    bool failed = false;
    for (const auto& [name, text] : sets)
    {
        EffectInstance* instance = process.instance();
        const int32_t index = instance ? findParam(host, *instance, name) : -1;
        double value = 0;
        if (index < 0 || !parseParamValue(instance->params[size_t(index)].def, text, value))
        {
            std::fprintf(stderr, "hostsim: cannot set %s to %s\n", name.c_str(), text.c_str());
            badArgument = true;
            return true;
        }
        failed = process.edit(index, value) != PF_Err_NONE || failed;
    }
    return failed;
}

// The user's settings, then the effect's parameters and the prefs block it left.
bool applySettings(EffectSession& process, EffectHost& host,
                   const std::vector<std::pair<std::string, std::string>>& sets, bool& badArgument)
{
    const bool failed = editParams(process, host, sets, badArgument);
    if (badArgument)
        return true;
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
// What `aftereffects render` was asked for.
struct RenderRun
{
    int32_t first = 0, last = 0, depth = 8, width = 1920, height = 1080, downsample = 1;
    double fps = 24.0;
    uint32_t gpuFramework = PF_GPU_Framework_NONE;
    bool legacy = false, moveUnlocked = false, sized = false;
    int threads = 1;
    std::filesystem::path out, save, project;
    std::vector<std::pair<double, double>> remap;
    std::vector<std::pair<std::string, std::string>> sets;
};

// The footage's frame size and length; the length 0 where unknown.
struct FootageSize
{
    int32_t width = 0;
    int32_t height = 0;
    double seconds = 0.0;
};

// False for an option the render does not take or a value it cannot read.
bool parseRenderArguments(const std::vector<std::string>& arguments, RenderRun& run)
{
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& a = arguments[i];
        if (a == "--legacy" || a == "--move-unlocked")
        {
            (a == "--legacy" ? run.legacy : run.moveUnlocked) = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            return false;
        const std::string& v = arguments[++i];
        if (a == "--threads" && std::sscanf(v.c_str(), "%d", &run.threads) == 1 && run.threads >= 1 &&
            run.threads <= 64)
            ;
        else if (a == "--frames" && std::sscanf(v.c_str(), "%d-%d", &run.first, &run.last) >= 1)
            run.last = std::max(run.last, run.first);
        else if (a == "--depth" && (v == "8" || v == "16" || v == "32"))
            run.depth = std::atoi(v.c_str());
        else if (a == "--gpu" && (v == "none" || v == "opencl" || v == "cuda"))
            run.gpuFramework = v == "opencl" ? PF_GPU_Framework_OPENCL
                               : v == "cuda" ? PF_GPU_Framework_CUDA
                                             : PF_GPU_Framework_NONE;
        else if (a == "--size" && std::sscanf(v.c_str(), "%dx%d", &run.width, &run.height) == 2 &&
                 run.width > 0 && run.height > 0)
            run.sized = true;
        else if (a == "--downsample" && (v == "1/1" || v == "1/2"))
            run.downsample = v == "1/2" ? 2 : 1;
        else if (a == "--fps" && std::sscanf(v.c_str(), "%lf", &run.fps) == 1 && run.fps > 0)
            ;
        else if (a == "--time-remap")
        {
            std::istringstream keys(v);
            std::string key;
            while (std::getline(keys, key, ','))
            {
                double t = 0, value = 0;
                if (std::sscanf(key.c_str(), "%lf:%lf", &t, &value) != 2)
                    return false;
                run.remap.emplace_back(t, value);
            }
        }
        else if (a == "--set" && v.find('=') != std::string::npos)
            run.sets.emplace_back(v.substr(0, v.find('=')), v.substr(v.find('=') + 1));
        else if (a == "--out")
            run.out = v;
        else if (a == "--save")
            run.save = v;
        else if (a == "--project")
            run.project = v;
        else
        {
            std::fprintf(stderr, "hostsim: bad option %s %s\n", a.c_str(), v.c_str());
            return false;
        }
    }
    return true;
}

// The footage's frame size and length as After Effects learns them, from the importer's file information.
bool footageSize(const std::filesystem::path& clip, const CommonOptions& common, FootageSize& size)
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
        size.width = file->info->imageWidth;
        size.height = file->info->imageHeight;
        if (file->info->timeScale > 0 && file->info->sampleSize > 0)
            size.seconds =
                double(file->info->durationFrames) * file->info->sampleSize / file->info->timeScale;
    }
    if (file)
        importer.close(*file);
    importer.shutdown();
    return known;
}

// The footage's size and length, with the comp taking its size unless one was asked for.
FootageSize measureFootage(const std::filesystem::path& clip, const CommonOptions& common, RenderRun& run)
{
    FootageSize footage{run.width, run.height, 0.0};
    if (!footageSize(clip, common, footage))
        std::fprintf(stderr, "hostsim: the footage's size is unknown, the comp is %dx%d\n", run.width,
                     run.height);
    if (!run.sized)
    {
        run.width = footage.width;
        run.height = footage.height;
    }
    return footage;
}

// The user's switch for GPU renders, in the options file of a profile made for this run.
void enableGpuRenders(const ProfileFolder& profile)
{
    const std::filesystem::path ini = profile.path / "AppData/Roaming/Dorunel/Corvanta/Corvanta_options.ini";
    std::filesystem::create_directories(ini.parent_path());
    std::ofstream(ini) << "[AfterEffects]\naeLayerSettingsGPUEnabled2=true\n";
}

// The effect applied to the layer of the project asked for, or of a comp made from the footage: as long as
// the footage, whichever of its frames are rendered. False when the project cannot be opened.
bool applyToLayer(EffectProcess& process, const RenderRun& run, const FootageSize& footage, PF_Err& applied)
{
    if (!run.project.empty())
        return process.openProject(run.project, applied);
    ProjectModel& project = process.host().project();
    Comp& comp = *project.comps.front();
    comp.width = run.width;
    comp.height = run.height;
    comp.fps = run.fps;
    comp.durationSeconds = footage.seconds > 0.0 ? footage.seconds : double(run.last + 1) / run.fps;
    FootageItem& item = *project.footage.front();
    item.durationSeconds = footage.seconds;
    item.width = footage.width;
    item.height = footage.height;
    applied = process.apply();
    return true;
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

// The frames the render walks through, and the worlds it renders them into: the layer's, of the footage's
// size whatever the comp's, at the depth and on the device asked for.
struct RenderPlan
{
    std::vector<int32_t> frames;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t format = PF_PixelFormat_ARGB32;
    int pngBits = 8;

    RenderPlan(const RenderRun& run, const FootageSize& footage)
        : width(footage.width / run.downsample), height(footage.height / run.downsample),
          format(run.depth == 8    ? PF_PixelFormat_ARGB32
                 : run.depth == 16 ? PF_PixelFormat_ARGB64
                                   : PF_PixelFormat_ARGB128),
          pngBits(run.depth == 8 && run.gpuFramework == PF_GPU_Framework_NONE ? 8 : 16)
    {
        for (int32_t frame = run.first; frame <= run.last; ++frame)
            frames.push_back(frame);
    }
};

// One frame rendered on its own: on the GPU device, by the legacy call, or as a smart render.
PF_Err renderAlone(EffectHost& host, EffectInstance& instance, const RenderRun& run, int32_t frame,
                   HostWorld& world)
{
    if (run.gpuFramework != PF_GPU_Framework_NONE)
        return host.renderSmartGpu(instance, frame, world);
    return run.legacy ? host.renderLegacy(instance, frame, world) : host.renderSmart(instance, frame, world);
}

// Tells a rendered frame's result and, where it shows one, its error image; true when the frame failed.
bool reportFrame(int32_t frame, PF_Err err, const HostWorld& world, const RenderPlan& plan)
{
    const char* colour = errorColourOf(world, plan.width, plan.height);
    if (colour != nullptr)
        std::printf("frame %d: %d, the %s error image\n", frame, err, colour);
    else
        std::printf("frame %d: %d\n", frame, err);
    return err != PF_Err_NONE || colour != nullptr;
}

// The frame as `frame_NNNNNN.png` in `out`; false, said on the error stream, when it cannot be written.
bool writeFramePng(const std::filesystem::path& out, int32_t frame, const HostWorld& world,
                   const RenderPlan& plan)
{
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%06d.png", frame);
    std::string why;
    // PNG channels are red, green, blue, alpha; the world's are alpha, red, green, blue.
    if (writePng(
            out / name, plan.width, plan.height, plan.pngBits,
            [&](int32_t x, int32_t y, int c) { return world.channel(x, y, (c + 1) % 4); }, why))
        return true;
    std::fprintf(stderr, "hostsim: %s\n", why.c_str());
    return false;
}

// The frames that failed, named on the error stream; true when there were any.
bool reportFailedFrames(const std::vector<int32_t>& failedFrames, size_t count)
{
    if (failedFrames.empty())
        return false;
    std::string list;
    for (const int32_t frame : failedFrames)
        list += (list.empty() ? "" : ", ") + std::to_string(frame);
    std::fprintf(stderr, "hostsim: %zu of %zu frames failed: %s\n", failedFrames.size(), count, list.c_str());
    return true;
}

// Renders the frames asked for, tells each one's result and writes it where a folder was given; true when a
// frame failed or could not be written. Several threads render the CPU frames at once, as After Effects does
// once the effect allows it.
bool renderFrames(EffectProcess& process, const RenderRun& run, const FootageSize& footage)
{
    EffectHost& host = process.host();
    host.setDownsample(1, uint32_t(run.downsample));
    const RenderPlan plan(run, footage);
    if (!run.out.empty())
        std::filesystem::create_directories(run.out);
    const bool gpu = run.gpuFramework != PF_GPU_Framework_NONE;
    const bool together = run.threads > 1 && !gpu && !run.legacy && process.instance();
    std::vector<HostWorld> worlds;
    std::vector<PF_Err> results;
    if (together)
    {
        for (size_t i = 0; i < plan.frames.size(); ++i)
            worlds.emplace_back(plan.width, plan.height, plan.format);
        results = host.renderSmartFrames(*process.instance(), plan.frames, worlds, run.threads);
    }
    bool failed = false;
    std::vector<int32_t> failedFrames;
    for (size_t i = 0; i < plan.frames.size() && process.instance(); ++i)
    {
        const int32_t frame = plan.frames[i];
        std::optional<HostWorld> single;
        if (!together)
        {
            single.emplace(gpu ? HostWorld::gpu(plan.width, plan.height, 0, 0.0f, run.gpuFramework)
                               : HostWorld(plan.width, plan.height, plan.format));
            results.push_back(renderAlone(host, *process.instance(), run, frame, *single));
        }
        const HostWorld& world = together ? worlds[i] : *single;
        if (reportFrame(frame, results[i], world, plan))
            failedFrames.push_back(frame);
        if (!run.out.empty() && !writeFramePng(run.out, frame, world, plan))
            failed = true;
    }
    return reportFailedFrames(failedFrames, plan.frames.size()) || failed;
}
} // namespace

int afterEffectsRender(const std::filesystem::path& clip, const CommonOptions& common,
                       const std::vector<std::string>& arguments)
{
    RenderRun run;
    if (!parseRenderArguments(arguments, run))
        return kExitBadArguments;
    ProfileFolder profile;
    if (!prepareProfile(common, profile))
        return kExitFailed;
    const FootageSize footage = measureFootage(clip, common, run);
    if (run.gpuFramework != PF_GPU_Framework_NONE && profile.made)
        enableGpuRenders(profile);
    EffectProcessOptions options =
        processOptions(clip, common, host::fourCC("FXTC"), "Corvanta_Layer_Settings.aex");
    options.moveUnlocked = run.moveUnlocked;
    EffectProcess process(std::move(options));
    if (!process.load())
    {
        std::fprintf(stderr, "hostsim: %s\n", process.error().c_str());
        return kExitFailed;
    }
    EffectHost& host = process.host();
    bool failed = process.globalSetup() != PF_Err_NONE;
    if (run.gpuFramework != PF_GPU_Framework_NONE)
        failed = host.gpuDeviceSetup(run.gpuFramework) != PF_Err_NONE || failed;
    PF_Err applied = PF_Err_NONE;
    if (!applyToLayer(process, run, footage, applied))
    {
        std::fprintf(stderr, "hostsim: %s\n", process.error().c_str());
        return kExitFailed;
    }
    if (applied != PF_Err_NONE)
    {
        // The host takes an effect that could not be set up off the layer: nothing more reaches it.
        std::fprintf(stderr, "hostsim: the effect could not be set up on the layer (%d)\n", applied);
        return report(process, common, true);
    }
    if (!run.remap.empty())
    {
        host.project().layers.front()->flags |= AEGP_LayerFlag_TIME_REMAPPING;
        host.project().layers.front()->timeRemap = run.remap;
    }
    bool badArgument = false;
    failed = editParams(process, host, run.sets, badArgument) || failed;
    if (badArgument)
        return kExitBadArguments;
    failed = renderFrames(process, run, footage) || failed;
    if (!run.save.empty() && !process.saveProject(run.save))
    {
        std::fprintf(stderr, "hostsim: %s\n", process.error().c_str());
        failed = true;
    }
    for (const auto& message : host.messages())
        failed = failed || message.isError;
    return report(process, common, failed);
}
} // namespace hostsim::cli
