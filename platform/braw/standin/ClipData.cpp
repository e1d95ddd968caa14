/*
 * Builds a clip's shared state at opening. It opens the clip file, copies its failure switches,
 * registers any declared camera constants for the ClipData's lifetime and reads the first settings
 * set. Settings are an immutable snapshot behind a mutex-guarded shared_ptr: reloadSidecar builds
 * a new one and swaps it in only when it is valid, while readers keep whatever snapshot they
 * already hold. Audio is read from the file once, on first demand.
 */
#include "braw/standin/ClipData.h"

#include "braw/standin/CameraTable.h"
#include "braw/standin/ImagePipeline.h"
#include "braw/standin/Timecode.h"

#include <algorithm>

namespace corvanta::braw
{
namespace
{
bool listed(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}
} // namespace

ClipData::ClipData(const std::filesystem::path& clipPath, std::shared_ptr<CodecCore> owner)
    : path(clipPath), file(std::make_unique<ClipFile>(clipPath)), codec(std::move(owner))
{
    const ClipDescription& d = file->description();
    failures = std::make_shared<FailureSwitches>(d.failures);
    if (d.constants)
    {
        // The declaration lives as long as this ClipData, which can outlast the Clip that opened
        // it.
        declaredConstants = std::make_unique<DeclaredCameraConstants>(d.cameraType, *d.constants);
    }
    m_settings = readSettings();
}

std::shared_ptr<const ClipSettingsSet> ClipData::readSettings() const
{
    const ClipDescription& d = file->description();
    auto set = std::make_shared<ClipSettingsSet>();
    set->clip = d.clip;
    for (const FrameInfo& frame : d.frames)
    {
        set->frames.push_back(frame.settings);
    }
    if (d.embeddedLut)
    {
        set->luts.embedded = std::make_shared<Lut3D>(*d.embeddedLut);
    }
    // The sidecar edits only the copies in set; the file's description keeps its own values.
    const SidecarOutcome sidecar =
        applySidecar(sidecarPathFor(path), set->clip, set->frames, set->luts.sidecar);
    set->hasSidecar = sidecar.present;
    set->sidecarError = sidecar.error;
    // A sidecar naming a gamma or gamut this decoder lacks must not reach processing.
    if (!listed(knownGammaNames(), set->clip.gamma) || !listed(knownGamutNames(), set->clip.gamut))
    {
        set->sidecarError = "Sidecar names an unknown gamma or gamut";
        set->clip.gamma = d.clip.gamma;
        set->clip.gamut = d.clip.gamut;
    }
    return set;
}

std::shared_ptr<const ClipSettingsSet> ClipData::settings() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

SidecarOutcome ClipData::reloadSidecar()
{
    // The file is read outside the lock, so settings() callers are never kept waiting on I/O.
    std::shared_ptr<const ClipSettingsSet> fresh = readSettings();
    SidecarOutcome outcome{fresh->hasSidecar, fresh->sidecarError};
    if (!outcome.error.empty())
    {
        return outcome;
    }
    std::lock_guard lock(m_settingsMutex);
    m_settings = std::move(fresh);
    return outcome;
}

std::string ClipData::timecode(uint64_t frameIndex) const
{
    const ClipDescription& d = description();
    // Frame 0 has timecode frame timecodeBase.
    return timecodeText(d.timecodeBase + frameIndex, d.frameRate, d.dropFrame);
}

const std::vector<uint8_t>& ClipData::audio()
{
    std::lock_guard lock(m_audioMutex);
    // The flag is checked and set under the mutex, so concurrent first calls read the file only
    // once. If readAudio throws, the flag stays false and the next call tries again. The returned
    // reference stays valid because m_audio is not changed again after that first read.
    if (!m_audioRead)
    {
        m_audio = file->readAudio();
        m_audioRead = true;
    }
    return m_audio;
}
} // namespace corvanta::braw
