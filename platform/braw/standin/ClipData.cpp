#include "braw/standin/ClipData.h"

#include "braw/standin/CameraTable.h"
#include "braw/standin/ImagePipeline.h"
#include "braw/standin/Sidecar.h"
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
    settings = d.clip;
    for (const FrameInfo& frame : d.frames)
    {
        frameSettings.push_back(frame.settings);
    }
    if (d.embeddedLut)
    {
        luts.embedded = std::make_shared<Lut3D>(*d.embeddedLut);
    }
    if (d.constants)
    {
        declaredConstants = std::make_unique<DeclaredCameraConstants>(d.cameraType, *d.constants);
    }
    const SidecarOutcome sidecar =
        applySidecar(sidecarPathFor(clipPath), settings, frameSettings, luts.sidecar);
    hasSidecar = sidecar.present;
    sidecarError = sidecar.error;
    // A sidecar naming a gamma or gamut this decoder lacks must not reach processing.
    if (!listed(knownGammaNames(), settings.gamma) || !listed(knownGamutNames(), settings.gamut))
    {
        sidecarError = "Sidecar names an unknown gamma or gamut";
        settings.gamma = d.clip.gamma;
        settings.gamut = d.clip.gamut;
    }
}

std::string ClipData::timecode(uint64_t frameIndex) const
{
    const ClipDescription& d = description();
    return timecodeText(d.timecodeBase + frameIndex, d.frameRate, d.dropFrame);
}

const std::vector<uint8_t>& ClipData::audio()
{
    std::lock_guard lock(m_audioMutex);
    if (!m_audioRead)
    {
        m_audio = file->readAudio();
        m_audioRead = true;
    }
    return m_audio;
}
} // namespace corvanta::braw
