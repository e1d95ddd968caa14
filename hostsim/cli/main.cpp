// hostsim: drives the built plug-ins as the hosts do. Usage:
//   hostsim premiere|mediaencoder|aftereffects info CLIP [--app-version 23.0] [--interface 5|6]
//                                             [--prefs fresh|none|stored:FILE]
//   hostsim premiere import CLIP [--frames A-B] [--out DIR] [--contact-sheet FILE] [--size WxH]
//                                [--pixfmt bgra8|argb8|bgra16|argb16|bgra32f] [--threads N] [--lookahead L]
//                                [--seek] [--audio FILE.wav [--audio-from SAMPLE]]
//   hostsim mediaencoder export CLIP --frames A-B --out DIR [--prefs stored:FILE]
//   hostsim premiere source-settings CLIP [--set NAME=VALUE ...] [--frames A-B --out DIR]
//   hostsim aftereffects params CLIP
//   hostsim aftereffects render CLIP [--frames A-B --depth 8|16|32 --gpu none|opencl|cuda --threads N
//                                     --move-unlocked --out DIR ...]
//   hostsim register PLUGIN.aex
// common: --plugins DIR --profile DIR --fault SPEC (repeatable) --journal FILE --keep-profile --watchdog S
//         --install (importer commands)
#include "CliOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace
{
using namespace hostsim;

int usage(const std::string& why)
{
    std::fprintf(stderr,
                 "hostsim: %s\nusage: hostsim premiere|mediaencoder|aftereffects info CLIP [options]\n",
                 why.c_str());
    return cli::kExitBadArguments;
}

bool parseVersion(const std::string& text, std::array<int32_t, 3>& out)
{
    out = {0, 0, 0};
    size_t at = 0;
    for (int part = 0; part < 3 && at <= text.size(); ++part)
    {
        const size_t dot = text.find('.', at);
        const std::string piece = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        if (piece.empty() || piece.find_first_not_of("0123456789") != std::string::npos || piece.size() > 6)
            return false;
        out[size_t(part)] = std::atoi(piece.c_str());
        if (dot == std::string::npos)
            return true;
        at = dot + 1;
    }
    return false;
}

// Everything a command runs with, as the command line gave it.
struct Invocation
{
    std::filesystem::path clip;
    cli::CommonOptions common;
    ImporterHostOptions host;
    cli::ImportOptions import;
    std::vector<std::string> effectArguments; // the options the effect commands read themselves
};

// A command a host takes, the options it reads and what runs it.
struct Command
{
    const char* hostName; // null: every host
    const char* name;
    bool importing;
    bool effect;
    bool takesFrames; // the importer's frame options; the After Effects render reads its own
    int (*run)(Invocation&);
};

const Command kCommands[] = {
    {"premiere", "import", true, false, true,
     [](Invocation& in) { return cli::importFrames(in.clip, in.common, std::move(in.host), in.import); }},
    {"mediaencoder", "export", true, false, true,
     [](Invocation& in)
     {
         in.import.threads = 1;
         return cli::importFrames(in.clip, in.common, std::move(in.host), in.import);
     }},
    {"aftereffects", "params", false, true, false,
     [](Invocation& in) { return cli::afterEffectsParams(in.clip, in.common); }},
    {"aftereffects", "render", false, true, false,
     [](Invocation& in) { return cli::afterEffectsRender(in.clip, in.common, in.effectArguments); }},
    {"premiere", "source-settings", false, true, true,
     [](Invocation& in)
     { return cli::premiereSourceSettings(in.clip, in.common, in.effectArguments, in.import); }},
    {nullptr, "info", false, false, false,
     [](Invocation& in) { return cli::premiereInfo(in.clip, in.common, std::move(in.host)); }},
};

const Command* findCommand(const std::string& hostName, const std::string& name)
{
    for (const Command& command : kCommands)
        if (name == command.name && (command.hostName == nullptr || hostName == command.hostName))
            return &command;
    return nullptr;
}

// The host's application code, and Media Encoder's render context; false for a host the simulator has not.
bool setUpHost(const std::string& hostName, ImporterHostOptions& host)
{
    const std::pair<const char*, uint32_t> hosts[] = {{"premiere", host::fourCC("PPro")},
                                                      {"mediaencoder", host::fourCC("AME ")},
                                                      {"aftereffects", host::fourCC("FXTC")}};
    for (const auto& [name, code] : hosts)
        if (hostName == name)
        {
            host.appFourCC = code;
            if (hostName == "mediaencoder")
                host.renderContext = 0; // "Export"
            return true;
        }
    return false;
}

// An option without a value that the command reads; false for one it does not.
bool takeFlag(const std::string& a, const Command& command, Invocation& in)
{
    if (a == "--keep-profile")
        in.common.keepProfile = true;
    else if (command.takesFrames && a == "--seek")
        in.import.seek = true;
    else if (!command.effect && a == "--install")
        in.common.install = true;
    else if (command.effect && (a == "--legacy" || a == "--move-unlocked"))
        in.effectArguments.push_back(a);
    else
        return false;
    return true;
}

// What became of an option with a value.
enum class Taken
{
    Yes,
    NotHere, // not this reader's option, or not one for this command
    Refused  // its value is bad, said on the error stream
};

Taken refuse(const std::string& why)
{
    usage(why);
    return Taken::Refused;
}

// The options every command reads: where the plug-ins and the profile are, and how the run is watched.
Taken takeCommonOption(const std::string& a, const std::string& v, Invocation& in)
{
    if (a == "--plugins")
        in.common.plugins = v;
    else if (a == "--profile")
        in.common.profile = v;
    else if (a == "--journal")
        in.common.journal = v;
    else if (a == "--fault")
        in.common.faults.push_back(v);
    else if (a == "--watchdog")
        in.common.watchdogSeconds = std::max(1, std::atoi(v.c_str()));
    else
        return Taken::NotHere;
    return Taken::Yes;
}

// The host's version, the importer interface it offers and the prefs it hands the importer.
Taken takeHostOption(const std::string& a, const std::string& v, Invocation& in)
{
    if (a == "--app-version")
    {
        if (!parseVersion(v, in.host.appVersion))
            return refuse("bad version " + v);
    }
    else if (a == "--interface")
        in.host.interfaceVersion = std::atoi(v.c_str());
    else if (a == "--prefs")
    {
        if (v == "fresh")
            in.host.prefsMode = PrefsMode::Fresh;
        else if (v == "none")
            in.host.prefsMode = PrefsMode::None;
        else if (v.starts_with("stored:"))
        {
            std::ifstream file(v.substr(7), std::ios::binary);
            if (!file)
                return refuse("cannot read " + v.substr(7));
            in.host.prefsMode = PrefsMode::Stored;
            in.host.storedPrefs.assign(std::istreambuf_iterator<char>(file), {});
        }
        else
            return refuse("bad prefs mode " + v);
    }
    else
        return Taken::NotHere;
    return Taken::Yes;
}

Taken takePixelFormat(const std::string& name, uint32_t& pixelFormat)
{
    const std::pair<const char*, uint32_t> formats[] = {{"bgra8", 0x61726762},
                                                        {"argb8", 0x62677261},
                                                        {"bgra16", 0x61726742},
                                                        {"argb16", 0x62677241},
                                                        {"bgra32f", 0x61724742}};
    for (const auto& [text, code] : formats)
        if (name == text)
        {
            pixelFormat = code;
            return Taken::Yes;
        }
    return refuse("unknown pixel format " + name);
}

// The importer's frames, how they are written and asked for, and the audio of an import.
Taken takeImportOption(const std::string& a, const std::string& v, const Command& command, Invocation& in)
{
    cli::ImportOptions& import = in.import;
    if (command.takesFrames && a == "--frames")
    {
        const size_t dash = v.find('-');
        char* end = nullptr;
        import.first = std::strtoll(v.c_str(), &end, 10);
        import.last = dash == std::string::npos ? import.first : std::strtoll(v.c_str() + dash + 1, &end, 10);
        if (import.first < 0 || import.last < import.first)
            return refuse("bad frame range " + v);
    }
    else if (command.takesFrames && a == "--out")
        import.out = v;
    else if (command.takesFrames && a == "--contact-sheet")
        import.contactSheet = v;
    else if (command.importing && a == "--audio")
        import.audio = v;
    else if (command.importing && a == "--audio-from")
    {
        import.audioFrom = std::strtoll(v.c_str(), nullptr, 10);
        if (import.audioFrom < 0)
            return refuse("bad audio position " + v);
    }
    else if (command.takesFrames && a == "--threads")
        import.threads = std::clamp(std::atoi(v.c_str()), 1, 64);
    else if (command.takesFrames && a == "--lookahead")
        import.lookahead = std::clamp(std::atoi(v.c_str()), 0, 64);
    else if (command.takesFrames && a == "--size")
    {
        if (std::sscanf(v.c_str(), "%dx%d", &import.width, &import.height) != 2 || import.width <= 0 ||
            import.height <= 0)
            return refuse("bad size " + v);
    }
    else if (command.takesFrames && a == "--pixfmt")
        return takePixelFormat(v, import.pixelFormat);
    else
        return Taken::NotHere;
    return Taken::Yes;
}

// The options after the clip; false when one is refused, after saying why. The effect commands pass the
// options no one here reads on to their own, each with its value.
bool readOptions(const std::vector<std::string>& args, const Command& command, Invocation& in)
{
    for (size_t i = 3; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        if (takeFlag(a, command, in))
            continue;
        if (i + 1 >= args.size())
        {
            usage("option " + a + " needs a value");
            return false;
        }
        const std::string& value = args[++i];
        Taken taken = takeCommonOption(a, value, in);
        if (taken == Taken::NotHere)
            taken = takeHostOption(a, value, in);
        if (taken == Taken::NotHere)
            taken = takeImportOption(a, value, command, in);
        if (taken == Taken::Refused)
            return false;
        if (taken == Taken::NotHere && !command.effect)
        {
            usage("unknown option " + a);
            return false;
        }
        if (taken == Taken::NotHere)
        {
            in.effectArguments.push_back(a);
            in.effectArguments.push_back(value);
        }
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "register")
        return cli::registerPlugin(args[1]);
    if (args.size() < 3)
        return usage("missing arguments");
    const std::string& hostName = args[0];
    Invocation in;
    if (!setUpHost(hostName, in.host))
        return usage("unknown host " + hostName);
    const Command* command = findCommand(hostName, args[1]);
    if (command == nullptr)
        return usage("unknown command " + args[1]);
    in.clip = args[2];
    in.common.plugins = HOSTSIM_DEFAULT_PLUGINS;
    if (!readOptions(args, *command, in))
        return cli::kExitBadArguments;
    return command->run(in);
}
