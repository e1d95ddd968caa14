// hostsim aftereffects params CLIP            the 58 parameters after PARAMS_SETUP, one line each
// hostsim premiere source-settings CLIP [--set NAME=VALUE ...] [--bridge unreachable|scripted:FILE]
// hostsim aftereffects render CLIP [--frames 0-23] [--depth 8|16|32] [--gpu none|opencl] [--legacy]
//                                  [--size WxH] [--fps F] [--downsample 1/2] [--time-remap 0:0,2:1.5] [--set
//                                  NAME=VALUE ...]
//                                  [--project p.hsproj] [--save p.hsproj] [--out DIR]
#include "CliOptions.h"
#include "EffectProcess.h"
#include "Png.h"
#include "host/effect/aegp_suites.h"
#include "host/effect/pf_suites.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace hostsim::cli
{
namespace
{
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

// The parameter whose name is `name` in the set that Decode Using shows (the first of twins otherwise).
int32_t findParam(EffectHost& host, EffectInstance& instance, const std::string& name)
{
    int32_t found = -1;
    for (size_t i = 1; i < instance.params.size(); ++i)
        if (name == instance.params[i].def.name)
        {
            if (found < 0)
                found = int32_t(i);
            if (!host.paramHidden(instance, int32_t(i)))
                return int32_t(i);
        }
    return found;
}

// A popup entry by its text (1-based), else the number itself.
bool parseValue(const PF_ParamDef& def, const std::string& text, double& value)
{
    if (def.param_type == PF_Param_POPUP && def.u.pd.u_names)
    {
        std::string_view names(def.u.pd.u_names);
        int entry = 1;
        while (true)
        {
            const size_t bar = names.find('|');
            std::string_view item = names.substr(0, bar);
            while (!item.empty() && item.back() == ' ')
                item.remove_suffix(1);
            if (item == text)
            {
                value = entry;
                return true;
            }
            if (bar == std::string_view::npos)
                break;
            names = names.substr(bar + 1);
            ++entry;
        }
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && end != text.c_str();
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

int premiereSourceSettings(const std::filesystem::path& clip, const CommonOptions& common,
                           const std::vector<std::string>& arguments)
{
    std::vector<std::pair<std::string, std::string>> sets;
    EffectProcessOptions options =
        processOptions(clip, common, host::fourCC("PrMr"), "Corvanta_Source_Settings.aex");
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
            sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        }
        else if (a == "--bridge" && v == "unreachable")
            options.bridge = BridgeMode::Unreachable;
        else if (a == "--bridge" && v.starts_with("scripted:"))
        {
            std::ifstream in(v.substr(9), std::ios::binary);
            if (!in)
                return kExitBadArguments;
            options.bridge = BridgeMode::Scripted;
            options.scriptedRecord.assign(std::istreambuf_iterator<char>(in), {});
        }
        else
        {
            std::fprintf(stderr, "hostsim: unknown option %s\n", a.c_str());
            return kExitBadArguments;
        }
    }
    if (arguments.size() % 2 != 0)
        return kExitBadArguments;
    ProfileFolder profile;
    if (!prepareProfile(common, profile))
        return kExitFailed;
    EffectProcess process(std::move(options));
    if (!process.load())
    {
        std::fprintf(stderr, "hostsim: %s\n", process.error().c_str());
        return kExitFailed;
    }
    bool failed = process.globalSetup() != PF_Err_NONE;
    failed = process.apply() != PF_Err_NONE || failed;
    for (const auto& [name, text] : sets)
    {
        EffectInstance& instance = *process.instance();
        const int32_t index = findParam(process.host(), instance, name);
        double value = 0;
        if (index < 0 || !parseValue(instance.params[size_t(index)].def, text, value))
        {
            std::fprintf(stderr, "hostsim: cannot set %s to %s\n", name.c_str(), text.c_str());
            return kExitBadArguments;
        }
        failed = process.edit(index, value) != PF_Err_NONE || failed;
    }
    for (const auto& line : process.host().describeParams(*process.instance()))
        std::printf("%s\n", line.c_str());
    std::printf("prefs:");
    for (size_t i = 0; i < process.instance()->prefs.size(); ++i)
        std::printf("%s%02x", i % 32 == 0 ? "\n  " : " ", process.instance()->prefs[i]);
    std::printf("\n");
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

int afterEffectsRender(const std::filesystem::path& clip, const CommonOptions& common,
                       const std::vector<std::string>& arguments)
{
    int32_t first = 0, last = 0, depth = 8, width = 1920, height = 1080, downsample = 1;
    double fps = 24.0;
    bool opencl = false, legacy = false;
    std::filesystem::path out, save, project;
    std::vector<std::pair<double, double>> remap;
    std::vector<std::pair<std::string, std::string>> sets;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& a = arguments[i];
        if (a == "--legacy")
        {
            legacy = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            return kExitBadArguments;
        const std::string& v = arguments[++i];
        if (a == "--frames" && std::sscanf(v.c_str(), "%d-%d", &first, &last) >= 1)
            last = std::max(last, first);
        else if (a == "--depth" && (v == "8" || v == "16" || v == "32"))
            depth = std::atoi(v.c_str());
        else if (a == "--gpu" && (v == "none" || v == "opencl"))
            opencl = v == "opencl";
        else if (a == "--size" && std::sscanf(v.c_str(), "%dx%d", &width, &height) == 2 && width > 0 &&
                 height > 0)
            ;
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
    if (opencl && profile.made)
    {
        const std::filesystem::path ini =
            profile.path / "AppData/Roaming/Dorunel/Corvanta/Corvanta_options.ini";
        std::filesystem::create_directories(ini.parent_path());
        std::ofstream(ini) << "[AfterEffects]\naeLayerSettingsGPUEnabled2=true\n";
    }
    EffectProcess process(processOptions(clip, common, host::fourCC("FXTC"), "Corvanta_Layer_Settings.aex"));
    if (!process.load())
    {
        std::fprintf(stderr, "hostsim: %s\n", process.error().c_str());
        return kExitFailed;
    }
    EffectHost& host = process.host();
    bool failed = process.globalSetup() != PF_Err_NONE;
    if (opencl)
        failed = host.gpuDeviceSetup(PF_GPU_Framework_OPENCL) != PF_Err_NONE || failed;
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
        Comp& comp = *host.project().comps.front();
        comp.width = width;
        comp.height = height;
        comp.fps = fps;
        comp.durationSeconds = double(last + 1) / fps;
        opened = process.apply();
    }
    failed = opened != PF_Err_NONE || failed;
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
        if (index < 0 || !parseValue(instance->params[size_t(index)].def, text, value))
        {
            std::fprintf(stderr, "hostsim: cannot set %s to %s\n", name.c_str(), text.c_str());
            return kExitBadArguments;
        }
        failed = process.edit(index, value) != PF_Err_NONE || failed;
    }
    const uint32_t format = depth == 8    ? PF_PixelFormat_ARGB32
                            : depth == 16 ? PF_PixelFormat_ARGB64
                                          : PF_PixelFormat_ARGB128;
    const Comp& comp = *host.project().comps.front();
    host.setDownsample(1, uint32_t(downsample));
    const int32_t worldWidth = comp.width / downsample;
    const int32_t worldHeight = comp.height / downsample;
    if (!out.empty())
        std::filesystem::create_directories(out);
    for (int32_t frame = first; frame <= last && process.instance(); ++frame)
    {
        HostWorld world = opencl ? HostWorld::gpu(worldWidth, worldHeight, 0, 0.0f)
                                 : HostWorld(worldWidth, worldHeight, format);
        const PF_Err err = opencl   ? host.renderSmartGpu(*process.instance(), frame, world)
                           : legacy ? host.renderLegacy(*process.instance(), frame, world)
                                    : host.renderSmart(*process.instance(), frame, world);
        failed = err != PF_Err_NONE || failed;
        std::printf("frame %d: %d\n", frame, err);
        if (out.empty())
            continue;
        char name[32];
        std::snprintf(name, sizeof(name), "frame_%06d.png", frame);
        std::string why;
        // PNG channels are red, green, blue, alpha; the world's are alpha, red, green, blue.
        if (!writePng(
                out / name, worldWidth, worldHeight, depth == 8 && !opencl ? 8 : 16,
                [&](int32_t x, int32_t y, int c) { return world.channel(x, y, (c + 1) % 4); }, why))
        {
            std::fprintf(stderr, "hostsim: %s\n", why.c_str());
            failed = true;
        }
    }
    if (!save.empty() && !process.saveProject(save))
    {
        std::fprintf(stderr, "hostsim: %s\n", process.error().c_str());
        failed = true;
    }
    return report(process, common, failed);
}
} // namespace hostsim::cli
