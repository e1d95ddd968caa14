/*
 * Drives one simulated host process through the effect's command scenarios. The constructor builds
 * the process services, the EffectHost and the source-settings bridge. load, globalSetup and apply
 * come first, because edit and save dereference the instance that apply creates. Each scenario is
 * a chain of m_host->send calls that stops at the first error, and a Premiere host adds a
 * parameter-to-prefs translation after each successful UI update. The heap, suite registry, faults
 * and journal are shared by the host and the end-of-run checks, which finish runs once before
 * returning the journal's violation summary.
 */
#include "EffectProcess.h"

#include "Hsproj.h"
#include "importer/ImporterHost.h"

#include <algorithm>
#include <cstring>

namespace hostsim
{
namespace
{
// Size of the zero-filled prefs buffer each new instance gets before PARAMS_SETUP;
// translateToPrefs hands this buffer and this size to the effect.
constexpr size_t kPrefsSize = 540;
} // namespace

EffectProcess::EffectProcess(EffectProcessOptions options) : m_options(std::move(options))
{
    // Members are initialised in declaration order, so the journal, heap, suites and faults
    // already exist when setUpProcess and the host receive references to them.
    m_services = setUpProcess(m_options, m_faults, m_suites, m_journal);
    m_host = std::make_unique<EffectHost>(m_journal, m_heap, m_suites, m_faults, m_options.host);
    m_host->setWatchdog(m_services.watchdog.get());
    m_host->project() = ProjectModel::withClip(toUtf16(m_options.clip.string()));
    // The host routes the source-settings command to bridge through this lambda, which captures
    // this; the destructor resets the host first, so the lambda never outlives the process.
    m_host->sourceSettingsCommand = [this](EffectInstance& instance, void* data, int32_t size)
    { return bridge(instance, data, size); };
    m_heap.moveUnlockedBetweenCalls(m_options.moveUnlocked);
}

EffectProcess::~EffectProcess()
{
    // The host and then the services are torn down explicitly, so both go before the journal,
    // heap, suites and faults they hold references to.
    m_host.reset();
    m_services = {};
}

bool EffectProcess::load()
{
    // The path is the plug-in folder joined with the file name; a failure leaves its reason in
    // m_error.
    return m_host->load(m_options.pluginFolder / m_options.pluginFile, m_error);
}

PF_Err EffectProcess::globalSetup()
{
    // Set before sending, so finish sends GLOBAL_SETDOWN even when GLOBAL_SETUP returns an error.
    m_globalDone = true;
    return m_host->send(PF_Cmd_GLOBAL_SETUP, m_host->globalInstance());
}

PF_Err EffectProcess::newInstanceWithParams()
{
    // With no layer in the project, the instance is created with a null layer.
    Layer* layer = m_host->project().layers.empty() ? nullptr : m_host->project().layers.front().get();
    m_instance = &m_host->newInstance(layer);
    // The prefs buffer is rebuilt for every new instance, so a reopened instance starts from the
    // same fresh buffer and not from the previous instance's translated prefs.
    m_instance->prefs.assign(kPrefsSize, 0);
    m_instance->prefs[0] = 7;
    return m_host->send(PF_Cmd_PARAMS_SETUP, *m_instance);
}

PF_Err EffectProcess::apply()
{
    // Each step returns the first non-zero error; a failing PARAMS_SETUP means SEQUENCE_SETUP is
    // never sent.
    PF_Err err = newInstanceWithParams();
    if (err != PF_Err_NONE)
        return err;
    err = m_host->send(PF_Cmd_SEQUENCE_SETUP, *m_instance);
    if (err != PF_Err_NONE)
        return err;
    err = m_host->send(PF_Cmd_UPDATE_PARAMS_UI, *m_instance);
    if (err == PF_Err_NONE && m_host->isPremiere())
        err = translateToPrefs();
    return err;
}

PF_Err EffectProcess::translateToPrefs()
{
    // The effect writes into the instance's prefs buffer in place, so the translation persists on
    // the instance.
    PF_TranslateParamsToPrefsExtra extra{m_instance->prefs.data(), int32_t(m_instance->prefs.size())};
    return m_host->send(PF_Cmd_TRANSLATE_PARAMS_TO_PREFS, *m_instance, &extra);
}

PF_Err EffectProcess::edit(int32_t index, double value)
{
    // The value is stored before USER_CHANGED_PARAM, so the effect reads the new value while it
    // handles the change.
    m_host->setParamValue(*m_instance, index, value);
    PF_UserChangedParamExtra extra{index};
    PF_Err err = m_host->send(PF_Cmd_USER_CHANGED_PARAM, *m_instance, &extra);
    if (err != PF_Err_NONE)
        return err;
    err = m_host->send(PF_Cmd_UPDATE_PARAMS_UI, *m_instance);
    if (err == PF_Err_NONE && m_host->isPremiere())
        err = translateToPrefs();
    return err;
}

PF_Err EffectProcess::save(std::vector<uint8_t>& flat)
{
    flat.clear();
    // When the effect sets this flag, the bytes come from the host's copy after
    // GET_FLATTENED_SEQUENCE_DATA; they are returned with that command's error, and no
    // SEQUENCE_RESETUP follows.
    if ((m_host->outFlags2() & PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA) != 0)
    {
        const PF_Err err = m_host->send(PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, *m_instance);
        flat = m_host->flatBytes();
        return err;
    }
    PF_Err err = m_host->send(PF_Cmd_SEQUENCE_FLATTEN, *m_instance);
    if (err != PF_Err_NONE)
        return err;
    // Otherwise the result is the handle the effect left in the slot, copied at the heap's
    // recorded size; a null slot or a handle the heap does not know leaves flat empty.
    if (m_instance->slot)
        if (const auto size = m_heap.handleSize(m_instance->slot))
        {
            const auto* bytes = static_cast<const uint8_t*>(*m_instance->slot);
            flat.assign(bytes, bytes + *size);
        }
    return m_host->send(PF_Cmd_SEQUENCE_RESETUP, *m_instance);
}

PF_Err EffectProcess::removeInstance()
{
    // No instance, or one already set down, sends nothing, so reopen, openProject and finish can
    // all call this.
    if (!m_instance || m_instance->removed)
        return PF_Err_NONE;
    const PF_Err err = m_host->send(PF_Cmd_SEQUENCE_SETDOWN, *m_instance);
    // Marked removed even when SEQUENCE_SETDOWN fails, so an instance is never set down twice.
    m_instance->removed = true;
    return err;
}

PF_Err EffectProcess::reopen(const std::vector<uint8_t>& flat)
{
    // A project keeps the parameter values beside the flat sequence data.
    std::vector<double> values;
    // With no instance, both lists stay empty and openInstance keeps the defaults from
    // PARAMS_SETUP.
    std::vector<uint32_t> hidden;
    if (m_instance)
        for (size_t i = 0; i < m_instance->params.size(); ++i)
        {
            values.push_back(m_host->paramValue(*m_instance, int32_t(i)));
            if (m_host->paramHidden(*m_instance, int32_t(i)))
                hidden.push_back(uint32_t(i));
        }
    removeInstance();
    return openInstance(values, hidden, flat);
}

PF_Err EffectProcess::openInstance(const std::vector<double>& values, const std::vector<uint32_t>& hidden,
                                   const std::vector<uint8_t>& flat)
{
    PF_Err err = newInstanceWithParams();
    if (err != PF_Err_NONE)
        return err;
    // Values are restored only when the counts match, and from index 1. Example: 5 stored values
    // against 5 params restore indices 1 to 4; 4 values against 5 params restore none.
    if (values.size() == m_instance->params.size())
        for (size_t i = 1; i < values.size(); ++i)
        {
            m_host->setParamValue(*m_instance, int32_t(i), values[i]);
            m_host->setParamHidden(*m_instance, int32_t(i),
                                   std::find(hidden.begin(), hidden.end(), uint32_t(i)) != hidden.end());
        }
    // The handle holds exactly the stored size under the effect's module name; copying is skipped
    // for empty bytes or a null handle.
    m_instance->slot = m_heap.newHandle(flat.size(), m_host->moduleName());
    if (m_instance->slot && !flat.empty())
        std::memcpy(*m_instance->slot, flat.data(), flat.size());
    err = m_host->send(PF_Cmd_SEQUENCE_RESETUP, *m_instance);
    if (err != PF_Err_NONE)
        return err;
    err = m_host->send(PF_Cmd_UPDATE_PARAMS_UI, *m_instance);
    if (err == PF_Err_NONE && m_host->isPremiere())
        err = translateToPrefs();
    return err;
}

bool EffectProcess::saveProject(const std::filesystem::path& path)
{
    Hsproj file;
    const ProjectModel& model = m_host->project();
    // A fresh model is built from the first footage's path, or an empty path. Then the first
    // footage and comp are copied over, along with only the stretch, flags and time remap of the
    // first layer.
    file.project = ProjectModel::withClip(model.footage.empty() ? u"" : model.footage.front()->path);
    if (!model.footage.empty())
        *file.project.footage.front() = *model.footage.front();
    if (!model.comps.empty())
        *file.project.comps.front() = *model.comps.front();
    if (!model.layers.empty())
    {
        Layer& layer = *file.project.layers.front();
        layer.stretchNum = model.layers.front()->stretchNum;
        layer.stretchDen = model.layers.front()->stretchDen;
        layer.flags = model.layers.front()->flags;
        layer.timeRemap = model.layers.front()->timeRemap;
    }
    // Only a live instance is stored. save runs as it does on its own, including RESETUP, so the
    // instance stays usable after the file is written.
    if (m_instance && !m_instance->removed)
    {
        StoredInstance stored;
        stored.matchName = m_host->registration().matchName;
        if (save(stored.sequence) != PF_Err_NONE)
        {
            m_error = "the effect did not flatten its sequence data";
            return false;
        }
        // Values are read after save, so they reflect any change the effect made while flattening.
        for (size_t i = 0; i < m_instance->params.size(); ++i)
        {
            stored.values.push_back(m_host->paramValue(*m_instance, int32_t(i)));
            if (m_host->paramHidden(*m_instance, int32_t(i)))
                stored.hidden.push_back(uint32_t(i));
        }
        file.instances.push_back(std::move(stored));
    }
    return saveHsproj(path, file, m_error);
}

bool EffectProcess::openProject(const std::filesystem::path& path, PF_Err& result)
{
    Hsproj file;
    // A read failure leaves the current instance and project untouched.
    if (!openHsproj(path, file, m_error))
        return false;
    removeInstance();
    // The model is replaced before any instance opens, so openInstance attaches to the file's
    // first layer.
    m_host->project() = std::move(file.project);
    result = PF_Err_NONE;
    // Every stored instance with this effect's match name opens a new instance, and result holds
    // the last one's code; with none matching, result stays PF_Err_NONE and no instance is live.
    for (const StoredInstance& stored : file.instances)
        if (stored.matchName == m_host->registration().matchName)
            result = openInstance(stored.values, stored.hidden, stored.sequence);
    return true;
}

std::string EffectProcess::finish()
{
    if (!m_finished)
    {
        m_finished = true;
        // The instance is set down, then the GPU device, then GLOBAL_SETDOWN when GLOBAL_SETUP was
        // sent. The suite, fault, guard and leak checks run only after the last plug-in call.
        removeInstance();
        m_host->gpuDeviceSetdown();
        if (m_globalDone)
            m_host->send(PF_Cmd_GLOBAL_SETDOWN, m_host->globalInstance());
        m_suites.reportUnbalanced();
        reportUnusedFaults(m_faults, m_journal);
        m_heap.checkGuards();
        m_heap.reportLeaks();
    }
    return m_journal.violationSummary();
}

PF_Err EffectProcess::bridge(EffectInstance&, void* data, int32_t size)
{
    // Every path answers PF_Err_NONE; the outcome is recorded only in the journal.
    if (m_options.bridge == BridgeMode::Unreachable)
    {
        m_journal.note("bridge.unreachable", "the importer is not reached");
        return PF_Err_NONE;
    }
    if (data == nullptr || size != kSourceSettingsRecordSize)
    {
        m_journal.note("bridge.refused", "size " + std::to_string(size));
        return PF_Err_NONE;
    }
    // data holds a pointer to the record, not the record itself.
    auto** recordPointer = static_cast<uint8_t**>(data);
    uint8_t* const before = *recordPointer;
    if (before != nullptr)
    {
        // A scripted record of any other length, including empty, leaves the content as it was;
        // bytes 2 and 3 are still set.
        if (m_options.scriptedRecord.size() == size_t(kSourceSettingsRecordSize))
        {
            // The effect owns the record's first bytes and its host timecode; the rest is the importer's.
            std::memcpy(before + 6, m_options.scriptedRecord.data() + 6, 7388 - 6);
            // Copies from offset 7392 to the end, so the bytes from 7388 up to 7392 stay as the
            // effect wrote them.
            std::memcpy(before + 7392, m_options.scriptedRecord.data() + 7392,
                        size_t(kSourceSettingsRecordSize) - 7392);
        }
        before[2] = m_options.scriptedReached;
        before[3] = m_options.scriptedOnError;
    }
    // Records whether the record pointer still holds the address the effect passed; bridge itself
    // never writes it.
    m_journal.call("bridge.scripted", *recordPointer == before ? "pointer kept" : "pointer changed");
    return PF_Err_NONE;
}
} // namespace hostsim
