#pragma once
// One simulated host process with one effect loaded: After Effects ('FXTC'), Premiere Pro ('PrMr') or any
// other application id. It owns the journal, heap, basic suite, faults, watchdog and hooks, sends the
// command scenarios of the hosts, and runs the end-of-run checks.
#include "EffectHost.h"
#include "EffectSession.h"
#include "ProcessSetup.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace hostsim
{
// How Premiere Pro answers the source-settings command when no importer is loaded (ours).
enum class BridgeMode
{
    Scripted,    // fills the record from `scriptedRecord` and sets bytes 2 and 3 as told
    Unreachable, // touches nothing: byte 2 stays 0
};

struct EffectProcessOptions : ProcessOptions
{
    std::string pluginFile = "Corvanta_Layer_Settings.aex";
    std::filesystem::path clip;
    EffectHostOptions host;
    BridgeMode bridge = BridgeMode::Unreachable;
    std::vector<uint8_t> scriptedRecord; // 7408 bytes, or empty for a zeroed record
    uint8_t scriptedReached = 1;
    uint8_t scriptedOnError = 0;
    // Every unlocked handle moves before each call that starts while no other runs (`--move-unlocked`).
    bool moveUnlocked = false;
};

class EffectProcess : public EffectSession
{
public:
    explicit EffectProcess(EffectProcessOptions options);
    ~EffectProcess() override;
    EffectProcess(const EffectProcess&) = delete;
    EffectProcess& operator=(const EffectProcess&) = delete;

    // Loads the effect; false with the reason in `error()`.
    bool load() override;
    const std::string& error() const override { return m_error; }

    PF_Err globalSetup() override;
    // PARAMS_SETUP, SEQUENCE_SETUP and UPDATE_PARAMS_UI on a new instance of the project's first layer;
    // Premiere Pro also translates the parameters into the clip's prefs.
    PF_Err apply() override;
    // The user sets a parameter: the value, USER_CHANGED_PARAM, UPDATE_PARAMS_UI (and the translation).
    PF_Err edit(int32_t index, double value) override;
    // GET_FLATTENED_SEQUENCE_DATA when the effect supports it, else SEQUENCE_FLATTEN and SEQUENCE_RESETUP.
    PF_Err save(std::vector<uint8_t>& flat) override;
    // Removes the instance and opens the stored bytes as a new one with the same parameter values:
    // PARAMS_SETUP, SEQUENCE_RESETUP with a handle of the bytes at their size, UPDATE_PARAMS_UI.
    PF_Err reopen(const std::vector<uint8_t>& flat) override;
    PF_Err translateToPrefs() override;
    // The project as a .hsproj file: the model, and the instance saved as `save` does. False with `error()`.
    bool saveProject(const std::filesystem::path& path);
    // Opens a .hsproj written by saveProject: its model, then its instance as `reopen` does.
    bool openProject(const std::filesystem::path& path, PF_Err& result);
    PF_Err removeInstance();
    // SEQUENCE_SETDOWN for a live instance, GLOBAL_SETDOWN, then the checks; the violation summary.
    std::string finish() override;

    EffectHost& host() { return *m_host; }
    EffectInstance* instance() override { return m_instance; }
    Journal& journal() { return m_journal; }
    GuardedHeap& heap() { return m_heap; }
    HostHooksScope& hooks() { return *m_services.hooks; }
    const EffectProcessOptions& options() const { return m_options; }

private:
    // A new instance on the project's first layer, with the host's fresh prefs record, after its parameter
    // set-up.
    PF_Err newInstanceWithParams();
    PF_Err openInstance(const std::vector<double>& values, const std::vector<uint32_t>& hidden,
                        const std::vector<uint8_t>& flat);
    PF_Err bridge(EffectInstance& instance, void* data, int32_t size);

    EffectProcessOptions m_options;
    Journal m_journal;
    GuardedHeap m_heap{m_journal};
    SuiteRegistry m_suites{m_journal};
    Faults m_faults;
    ProcessServices m_services;
    std::unique_ptr<EffectHost> m_host;
    EffectInstance* m_instance = nullptr;
    std::string m_error;
    bool m_globalDone = false;
    bool m_finished = false;
};
} // namespace hostsim
