// hostsim aftereffects params CLIP            the 58 parameters after PARAMS_SETUP, one line each
// hostsim premiere source-settings CLIP [--set NAME=VALUE ...] [--bridge unreachable|scripted:FILE]
#include "CliOptions.h"
#include "EffectProcess.h"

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
} // namespace hostsim::cli
