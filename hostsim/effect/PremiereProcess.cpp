/*
 * Runs the importer and the source-settings effect in one simulated Premiere Pro process. load
 * starts the importer and opens the clip, then builds an EffectHost on the importer's journal,
 * heap, suites and faults and checks that the match names agree. apply, edit and reopen send the
 * effect's command sequences, each ending in TRANSLATE_PARAMS_TO_PREFS into the clip's prefs
 * block. During sequence setup the effect's source-settings command is routed to the importer by
 * bridge. finish tears everything down once, in order, and returns the journal's violation
 * summary.
 */
#include "PremiereProcess.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace hostsim
{
PremiereProcess::PremiereProcess(PremiereProcessOptions options) : m_options(std::move(options))
{
    // The process's own plug-in folder and the "PPro" app code override whatever the importer
    // options carried.
    m_options.importer.pluginFolder = m_options.pluginFolder;
    m_options.importer.appFourCC = host::fourCC("PPro");
    m_importer = std::make_unique<ImporterHost>(m_options.importer);
}

PremiereProcess::~PremiereProcess()
{
    finish();
    // The effect host goes first, since it was built on the importer's journal, heap, suites and
    // faults.
    m_effect.reset();
    m_importer.reset();
}

std::optional<int32_t> PremiereProcess::timecodeFromImporter()
{
    imTimeInfoRec8 time{};
    // Fails to -1 rather than to nothing, so the effect is still told a timecode.
    if (m_importer->timeInfo(*m_file, time) != imNoErr || !m_file->info || m_file->info->sampleSize == 0)
        return -1;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
    char separator[3] = {};
    const std::string text(time.orgtime, strnlen(time.orgtime, sizeof time.orgtime));
    // Expects four numbers separated by any single characters, such as "01:00:00:00" or
    // "01;00;00;00". Anything else gives -1.
    if (std::sscanf(text.c_str(), "%d%c%d%c%d%c%d", &hours, &separator[0], &minutes, &separator[1], &seconds,
                    &separator[2], &frames) != 7)
        return -1;
    // The frame rate is timeScale / sampleSize, rounded. Example: 30000 / 1001 rounds to 30, so
    // "01:00:00:10" gives 3600 × 30 + 10 = 108010.
    const auto rate = int32_t(std::lround(double(m_file->info->timeScale) / m_file->info->sampleSize));
    return ((hours * 60 + minutes) * 60 + seconds) * rate + frames;
}

bool PremiereProcess::load()
{
    if (!m_importer->load())
    {
        m_error = "the importer could not be loaded";
        return false;
    }
    m_file = m_importer->openClip(m_options.clip);
    if (!m_file || m_file->infoResult != imNoErr)
    {
        m_error = "the importer did not import " + m_options.clip.string();
        return false;
    }
    EffectHostOptions effect;
    effect.applId = host::fourCC("PrMr");
    // An explicit hostTimecode wins over the importer's value. hostTimecodeFails then clears
    // either one, so the host reports no timecode.
    effect.hostTimecodeFrames = m_options.hostTimecode ? m_options.hostTimecode : timecodeFromImporter();
    if (m_options.hostTimecodeFails)
        effect.hostTimecodeFrames.reset();
    m_effect = std::make_unique<EffectHost>(journal(), m_importer->heap(), m_importer->suites(),
                                            m_importer->faults(), effect);
    m_effect->setWatchdog(&m_importer->watchdog());
    m_effect->project() = ProjectModel::withClip(toUtf16(std::filesystem::absolute(m_options.clip).string()));
    m_effect->sourceSettingsCommand = [this](EffectInstance&, void* data, int32_t size)
    { return bridge(data, size); };
    if (!m_effect->load(m_options.pluginFolder / m_options.effectFile, m_error))
        return false;
    // After imGetInfo8 the host picks the source-settings effect by the match name the importer gave.
    char16_t matchName[host::kMatchNameCapacity];
    host::readMatchName(*m_file->info, matchName);
    std::u16string named(matchName);
    // An "AE." prefix on the importer's name is dropped before comparing it with the effect's
    // registered match name.
    if (named.starts_with(u"AE."))
        named.erase(0, 3);
    if (toUtf8(named) != m_effect->registration().matchName)
    {
        m_error = "the importer names the source-settings effect " + toUtf8(named) +
                  ", the effect registers as " + m_effect->registration().matchName;
        return false;
    }
    return true;
}

PF_Err PremiereProcess::globalSetup()
{
    // Set before sending, so finish sends GLOBAL_SETDOWN even when GLOBAL_SETUP fails.
    m_globalDone = true;
    const PF_Err err = m_effect->send(PF_Cmd_GLOBAL_SETUP, m_effect->globalInstance());
    if (err == PF_Err_NONE && !m_effect->declaredSourceSettings())
        journal().violation("effect.not_source_settings",
                            "the effect did not declare itself a source-settings effect");
    return err;
}

PF_Err PremiereProcess::apply()
{
    // The instance goes on the project's first layer, or on none when there are no layers.
    Layer* layer = m_effect->project().layers.empty() ? nullptr : m_effect->project().layers.front().get();
    m_instance = &m_effect->newInstance(layer);
    // Each command runs only if the previous one succeeded. The first error is returned.
    PF_Err err = m_effect->send(PF_Cmd_PARAMS_SETUP, *m_instance);
    if (err == PF_Err_NONE)
        err = m_effect->send(PF_Cmd_SEQUENCE_SETUP, *m_instance);
    if (err == PF_Err_NONE)
        err = m_effect->send(PF_Cmd_UPDATE_PARAMS_UI, *m_instance);
    if (err == PF_Err_NONE)
        err = translateToPrefs();
    return err;
}

PF_Err PremiereProcess::edit(int32_t index, double value)
{
    // The value is set before USER_CHANGED_PARAM so the effect reads the new value while handling
    // it.
    m_effect->setParamValue(*m_instance, index, value);
    PF_UserChangedParamExtra extra{index};
    PF_Err err = m_effect->send(PF_Cmd_USER_CHANGED_PARAM, *m_instance, &extra);
    if (err == PF_Err_NONE)
        err = m_effect->send(PF_Cmd_UPDATE_PARAMS_UI, *m_instance);
    if (err == PF_Err_NONE)
        err = translateToPrefs();
    return err;
}

PF_Err PremiereProcess::save(std::vector<uint8_t>& flat)
{
    const PF_Err err = m_effect->send(PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, *m_instance);
    // The bytes are taken even when the command fails.
    flat = m_effect->flatBytes();
    return err;
}

PF_Err PremiereProcess::removeInstance()
{
    if (!m_instance || m_instance->removed)
        return PF_Err_NONE;
    const PF_Err err = m_effect->send(PF_Cmd_SEQUENCE_SETDOWN, *m_instance);
    // Marked removed even if SEQUENCE_SETDOWN fails, so it is never sent twice for one instance.
    m_instance->removed = true;
    return err;
}

PF_Err PremiereProcess::reopen(const std::vector<uint8_t>& flat)
{
    std::vector<double> values;
    std::vector<bool> hidden;
    // Captures the old instance's values and hidden flags before it is removed.
    for (size_t i = 0; m_instance && i < m_instance->params.size(); ++i)
    {
        values.push_back(m_effect->paramValue(*m_instance, int32_t(i)));
        hidden.push_back(m_effect->paramHidden(*m_instance, int32_t(i)));
    }
    removeInstance();
    // The argument is evaluated before the assignment, so the layer comes from the old, removed
    // instance.
    m_instance = &m_effect->newInstance(m_instance ? m_instance->layer : nullptr);
    PF_Err err = m_effect->send(PF_Cmd_PARAMS_SETUP, *m_instance);
    if (err != PF_Err_NONE)
        return err;
    // Old values are restored only when the parameter count is unchanged. Index 0 is left alone.
    for (size_t i = 1; i < values.size() && values.size() == m_instance->params.size(); ++i)
    {
        m_effect->setParamValue(*m_instance, int32_t(i), values[i]);
        m_effect->setParamHidden(*m_instance, int32_t(i), hidden[i]);
    }
    // The stored bytes go into a new handle in the importer's heap, which SEQUENCE_RESETUP then
    // reads.
    m_instance->slot = m_importer->heap().newHandle(flat.size(), m_effect->moduleName());
    if (m_instance->slot && !flat.empty())
        std::memcpy(*m_instance->slot, flat.data(), flat.size());
    err = m_effect->send(PF_Cmd_SEQUENCE_RESETUP, *m_instance);
    if (err == PF_Err_NONE)
        err = m_effect->send(PF_Cmd_UPDATE_PARAMS_UI, *m_instance);
    if (err == PF_Err_NONE)
        err = translateToPrefs();
    return err;
}

PF_Err PremiereProcess::translateToPrefs()
{
    void* block = m_file->prefs;
    // With no prefs block, or a size the heap does not know, the effect gets size 0.
    const auto size = block ? m_importer->heap().ptrSize(block) : std::nullopt;
    return translateToPrefs(block, int32_t(size.value_or(0)));
}

PF_Err PremiereProcess::translateToPrefs(void* block, int32_t size)
{
    PF_TranslateParamsToPrefsExtra extra{block, size};
    return m_effect->send(PF_Cmd_TRANSLATE_PARAMS_TO_PREFS, *m_instance, &extra);
}

imFrameFormat PremiereProcess::fullFrame() const
{
    return {int32_t(m_file->info->imageWidth), int32_t(m_file->info->imageHeight), 0x61726762}; // BGRA_8u
}

HostFrame PremiereProcess::frame(int64_t index, imFrameFormat format)
{
    // The reader is created on the first request. If creation fails, the call returns an empty
    // frame, and the next call tries again.
    if (!m_reader.entry && m_importer->createReader(*m_file, m_reader) != imNoErr)
        return {};
    return m_importer->getFrame(m_reader, *m_file, index, format);
}

std::vector<uint8_t> PremiereProcess::prefs() const
{
    // An empty result means there is no file, no prefs block or no known size.
    const auto size = m_file && m_file->prefs ? m_importer->heap().ptrSize(m_file->prefs) : std::nullopt;
    if (!size)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(m_file->prefs);
    return {bytes, bytes + *size};
}

PF_Err PremiereProcess::bridge(void* data, int32_t size)
{
    if (m_options.bridge == PremiereBridge::Unreachable || !m_file)
    {
        journal().note("bridge.unreachable", "the importer is not reached");
        return PF_Err_NONE;
    }
    // `data` points at the effect's record pointer; its current value is kept to detect whether
    // the importer redirects it.
    void* const before = data ? *static_cast<void**>(data) : nullptr;
    // The record's first byte tells the importer what the command is for.
    if (before != nullptr && size == kSourceSettingsRecordSize)
        journal().call("bridge.purpose",
                       *static_cast<const uint8_t*>(before) != 0 ? "options changed" : "init data");
    // The importer's result is recorded and journalled, but the effect always gets PF_Err_NONE
    // back.
    const int32_t result = m_importer->sendSourceSettingsCommand(m_file->hostPath, static_cast<void**>(data),
                                                                 m_importer->sourceSettingsRecordSize(size));
    m_importerResults.push_back(result);
    journal().note("bridge.importer", "imPerformSourceSettingsCommand -> " + std::to_string(result));
    // Pointer rules are checked only for a record of the expected size.
    if (data == nullptr || size != kSourceSettingsRecordSize)
        return PF_Err_NONE;
    const bool changed = *static_cast<void**>(data) != before;
    journal().call("bridge.pointer", changed ? "changed" : "kept");
    if (changed && m_options.pointerRule == RecordPointerRule::Keep)
        journal().violation("bridge.pointer_redirected",
                            "the importer pointed the effect's record pointer elsewhere");
    // Redirect counts a kept pointer as a violation only after a successful fill, so an importer
    // error is not flagged.
    if (!changed && result == imNoErr && m_options.pointerRule == RecordPointerRule::Redirect)
        journal().violation("bridge.pointer_kept", "the importer left the effect's record pointer alone");
    return PF_Err_NONE;
}

std::string PremiereProcess::finish()
{
    // A second call only repeats the summary. Teardown runs once.
    if (m_finished)
        return journal().violationSummary();
    m_finished = true;
    if (m_effect)
    {
        // Teardown order: the instance's SEQUENCE_SETDOWN, then GLOBAL_SETDOWN if global setup was
        // sent, then flushing and closing the reader, closing the file if it opened, and finally
        // the importer's shutdown.
        removeInstance();
        if (m_globalDone)
            m_effect->send(PF_Cmd_GLOBAL_SETDOWN, m_effect->globalInstance());
    }
    if (m_reader.entry)
    {
        m_importer->asyncCall(m_reader, aiFlush, m_reader.reader);
        m_importer->closeReader(m_reader);
    }
    if (m_file && m_file->openResult == imNoErr)
        m_importer->close(*m_file);
    if (m_importer->loaded() && !m_importer->isShutDown())
        m_importer->shutdown();
    return journal().violationSummary();
}
} // namespace hostsim
