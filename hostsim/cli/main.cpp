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
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "register")
        return cli::registerPlugin(args[1]);
    if (args.size() < 3)
        return usage("missing arguments");
    const std::string hostName = args[0];
    const std::string command = args[1];
    cli::CommonOptions common;
    common.plugins = HOSTSIM_DEFAULT_PLUGINS;
    ImporterHostOptions host;
    if (hostName == "premiere")
        host.appFourCC = host::fourCC("PPro");
    else if (hostName == "mediaencoder")
        host.appFourCC = host::fourCC("AME ");
    else if (hostName == "aftereffects")
        host.appFourCC = host::fourCC("FXTC");
    else
        return usage("unknown host " + hostName);
    const bool importing = (command == "import" && hostName == "premiere") ||
                           (command == "export" && hostName == "mediaencoder");
    cli::ImportOptions import;
    if (hostName == "mediaencoder")
        host.renderContext = 0; // "Export"
    const std::filesystem::path clip = args[2];
    const bool effectCommand = (hostName == "aftereffects" && (command == "params" || command == "render")) ||
                               (hostName == "premiere" && command == "source-settings");
    if (command != "info" && !importing && !effectCommand)
        return usage("unknown command " + command);
    // The frame options are the importer's; the After Effects render reads its own.
    const bool takesFrames = importing || (hostName == "premiere" && command == "source-settings");
    std::vector<std::string> effectArguments;
    for (size_t i = 3; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--keep-profile")
            common.keepProfile = true;
        else if (takesFrames && a == "--seek")
            import.seek = true;
        else if (!effectCommand && a == "--install")
            common.install = true;
        else if (effectCommand && (a == "--legacy" || a == "--move-unlocked"))
            effectArguments.push_back(a);
        else if (!hasValue)
            return usage("option " + a + " needs a value");
        else if (a == "--plugins")
            common.plugins = args[++i];
        else if (a == "--profile")
            common.profile = args[++i];
        else if (a == "--journal")
            common.journal = args[++i];
        else if (a == "--fault")
            common.faults.push_back(args[++i]);
        else if (a == "--watchdog")
            common.watchdogSeconds = std::max(1, std::atoi(args[++i].c_str()));
        else if (a == "--app-version")
        {
            if (!parseVersion(args[++i], host.appVersion))
                return usage("bad version " + args[i]);
        }
        else if (takesFrames && a == "--frames")
        {
            const std::string range = args[++i];
            const size_t dash = range.find('-');
            char* end = nullptr;
            import.first = std::strtoll(range.c_str(), &end, 10);
            import.last =
                dash == std::string::npos ? import.first : std::strtoll(range.c_str() + dash + 1, &end, 10);
            if (import.first < 0 || import.last < import.first)
                return usage("bad frame range " + range);
        }
        else if (takesFrames && a == "--out")
            import.out = args[++i];
        else if (takesFrames && a == "--contact-sheet")
            import.contactSheet = args[++i];
        else if (importing && a == "--audio")
            import.audio = args[++i];
        else if (importing && a == "--audio-from")
        {
            import.audioFrom = std::strtoll(args[++i].c_str(), nullptr, 10);
            if (import.audioFrom < 0)
                return usage("bad audio position " + args[i]);
        }
        else if (takesFrames && a == "--threads")
            import.threads = std::clamp(std::atoi(args[++i].c_str()), 1, 64);
        else if (takesFrames && a == "--lookahead")
            import.lookahead = std::clamp(std::atoi(args[++i].c_str()), 0, 64);
        else if (takesFrames && a == "--size")
        {
            if (std::sscanf(args[++i].c_str(), "%dx%d", &import.width, &import.height) != 2 ||
                import.width <= 0 || import.height <= 0)
                return usage("bad size " + args[i]);
        }
        else if (takesFrames && a == "--pixfmt")
        {
            const std::string name = args[++i];
            const std::pair<const char*, uint32_t> formats[] = {{"bgra8", 0x61726762},
                                                                {"argb8", 0x62677261},
                                                                {"bgra16", 0x61726742},
                                                                {"argb16", 0x62677241},
                                                                {"bgra32f", 0x61724742}};
            bool known = false;
            for (const auto& [text, code] : formats)
                if (name == text)
                {
                    import.pixelFormat = code;
                    known = true;
                }
            if (!known)
                return usage("unknown pixel format " + name);
        }
        else if (a == "--interface")
            host.interfaceVersion = std::atoi(args[++i].c_str());
        else if (a == "--prefs")
        {
            const std::string mode = args[++i];
            if (mode == "fresh")
                host.prefsMode = PrefsMode::Fresh;
            else if (mode == "none")
                host.prefsMode = PrefsMode::None;
            else if (mode.starts_with("stored:"))
            {
                std::ifstream in(mode.substr(7), std::ios::binary);
                if (!in)
                    return usage("cannot read " + mode.substr(7));
                host.prefsMode = PrefsMode::Stored;
                host.storedPrefs.assign(std::istreambuf_iterator<char>(in), {});
            }
            else
                return usage("bad prefs mode " + mode);
        }
        else if (effectCommand)
        {
            effectArguments.push_back(a);
            effectArguments.push_back(args[++i]);
        }
        else
            return usage("unknown option " + a);
    }
    if (importing)
    {
        if (hostName == "mediaencoder")
            import.threads = 1;
        return cli::importFrames(clip, common, std::move(host), import);
    }
    if (hostName == "aftereffects" && command == "params")
        return cli::afterEffectsParams(clip, common);
    if (hostName == "aftereffects" && command == "render")
        return cli::afterEffectsRender(clip, common, effectArguments);
    if (effectCommand)
        return cli::premiereSourceSettings(clip, common, effectArguments, import);
    return cli::premiereInfo(clip, common, std::move(host));
}
