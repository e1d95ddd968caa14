#pragma once
// Premiere Pro with the importer and the source-settings effect loaded together, as one host process: the
// importer opens the clip, the effect's instance is the clip's source settings, its source-settings
// command reaches the importer through the host, and its translated parameters become the prefs block the
// host hands the importer with every frame request. Both plug-ins share the host's journal, heap, basic
// suite, faults and hooks, so the end-of-run checks cover them together.
#include "EffectHost.h"
#include "EffectSession.h"
#include "importer/ImporterHost.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hostsim
{
// How the host answers the effect's source-settings command.
enum class PremiereBridge
{
    Importer,    // the importer's imPerformSourceSettingsCommand, on the calling thread
    Unreachable, // touches nothing: the record's hasReachedTheImporter stays 0
};

// What the importer may do with the record pointer the effect passes. The project keeps it: the importer
// writes the clip's description into the effect's record and never points the effect into its own cache.
enum class RecordPointerRule
{
    Any,      // only journalled
    Keep,     // a changed pointer is the violation `bridge.pointer_redirected`
    Redirect, // an unchanged pointer after a successful fill is the violation `bridge.pointer_kept`
};

struct PremiereProcessOptions
{
    std::filesystem::path pluginFolder;
    std::filesystem::path clip;
    std::string effectFile = "Corvanta_Source_Settings.aex";
    ImporterHostOptions importer; // its plug-in folder, faults and hooks serve the whole process
    PremiereBridge bridge = PremiereBridge::Importer;
    RecordPointerRule pointerRule = RecordPointerRule::Any;
    // The clip's timecode in frames that the host reports to the effect; by default read from the
    // importer's time information at the clip's rate (-1 when that has none).
    std::optional<int32_t> hostTimecode;
    bool hostTimecodeFails = false;
};

class PremiereProcess : public EffectSession
{
public:
    explicit PremiereProcess(PremiereProcessOptions options);
    ~PremiereProcess() override;
    PremiereProcess(const PremiereProcess&) = delete;
    PremiereProcess& operator=(const PremiereProcess&) = delete;

    // Starts the importer, imports the clip (prefs, open, info) and loads the effect; false with `error()`.
    bool load() override;
    const std::string& error() const override { return m_error; }

    PF_Err globalSetup() override;
    // The clip's source settings: PARAMS_SETUP, SEQUENCE_SETUP (which sends the source-settings command),
    // UPDATE_PARAMS_UI, then TRANSLATE_PARAMS_TO_PREFS with the clip's prefs block.
    PF_Err apply() override;
    // The user sets a parameter: USER_CHANGED_PARAM, UPDATE_PARAMS_UI, TRANSLATE_PARAMS_TO_PREFS.
    PF_Err edit(int32_t index, double value) override;
    // GET_FLATTENED_SEQUENCE_DATA: the bytes the project keeps for the instance.
    PF_Err save(std::vector<uint8_t>& flat) override;
    // The project opened again: the instance is removed and made anew from the stored bytes and parameter
    // values (PARAMS_SETUP, SEQUENCE_RESETUP, UPDATE_PARAMS_UI, TRANSLATE_PARAMS_TO_PREFS).
    PF_Err reopen(const std::vector<uint8_t>& flat) override;
    void setBridge(PremiereBridge bridge) { m_options.bridge = bridge; }
    // TRANSLATE_PARAMS_TO_PREFS with the given block and size (the clip's block by default).
    PF_Err translateToPrefs() override;
    PF_Err translateToPrefs(void* block, int32_t size);
    // One frame of the clip as the host asks for it now, with the clip's current prefs block.
    HostFrame frame(int64_t index, imFrameFormat format);
    imFrameFormat fullFrame() const;
    // The clip's prefs block as the host keeps it.
    std::vector<uint8_t> prefs() const;
    // SEQUENCE_SETDOWN, GLOBAL_SETDOWN, the reader's close, imCloseFile, imShutdown, then the checks; the
    // violation summary.
    std::string finish() override;

    bool loaded() const { return m_effect != nullptr; }
    ImporterHost& importer() { return *m_importer; }
    EffectHost& effect() { return *m_effect; }
    EffectInstance* instance() override { return m_instance; }
    HostFile& clip() { return *m_file; }
    Journal& journal() { return m_importer->journal(); }
    // The source-settings commands that reached the importer, and what it answered.
    const std::vector<int32_t>& importerResults() const { return m_importerResults; }

private:
    PF_Err bridge(void* data, int32_t size);
    PF_Err removeInstance();
    std::optional<int32_t> timecodeFromImporter();

    PremiereProcessOptions m_options;
    std::unique_ptr<ImporterHost> m_importer;
    std::unique_ptr<EffectHost> m_effect;
    std::unique_ptr<HostFile> m_file;
    HostReader m_reader;
    EffectInstance* m_instance = nullptr;
    std::vector<int32_t> m_importerResults;
    std::string m_error;
    bool m_globalDone = false;
    bool m_finished = false;
};
} // namespace hostsim
