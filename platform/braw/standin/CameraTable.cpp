/*
 * Keeps a process-wide registry of the constants that open clips declare per camera type, and
 * answers camera queries from the newest declaration or else from the built-in constants.
 * DeclaredCameraConstants is an RAII handle. Its constructor fills any empty list from the
 * built-in set and appends the result under a fresh id. Its destructor removes that id's entry and
 * drops the camera type once no entries remain. cameraConstants hands back a copy, so a caller's
 * constants stay unchanged after the declaring clip closes. The other helpers only read a
 * CameraConstants value and touch no shared state.
 */
#include "braw/standin/CameraTable.h"

#include "braw/standin/ImagePipeline.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace corvanta::braw
{
namespace
{
// One mutex guards both g_declared and g_nextDeclaration.
std::mutex g_mutex;
// Per camera type, the declarations of the open clips in the order they were opened.
std::map<std::string, std::vector<std::pair<uint64_t, CameraConstants>>> g_declared;
// Ids are never reused, so a destructor removes only its own entry even when two clips of one
// camera declared identical constants.
uint64_t g_nextDeclaration = 0;

constexpr uint32_t kStandardIsos[] = {100,  125,  160,   200,   250,   320,   400,  500,  640,
                                      800,  1000, 1250,  1600,  2000,  2500,  3200, 4000, 5000,
                                      6400, 8000, 10000, 12800, 16000, 20000, 25600};
} // namespace

CameraConstants builtInCameraConstants()
{
    CameraConstants c;
    c.colorScienceVersions = {4, 5};
    c.gamuts = knownGamutNames();
    c.gammas = knownGammaNames();
    return c;
}

DeclaredCameraConstants::DeclaredCameraConstants(const std::string& cameraType,
                                                 const CameraConstants& constants)
    : m_cameraType(cameraType), m_id(
                                    []
                                    {
                                        std::lock_guard lock(g_mutex);
                                        return g_nextDeclaration++;
                                    }())
{
    // Only the three lists left empty fall back to the built-in ones. A declaration that sets
    // only, say, readOnly still offers the built-in gamuts, gammas and colour-science versions,
    // and every other field stays as declared.
    CameraConstants declared = constants;
    const CameraConstants builtIn = builtInCameraConstants();
    if (declared.colorScienceVersions.empty())
    {
        declared.colorScienceVersions = builtIn.colorScienceVersions;
    }
    if (declared.gamuts.empty())
    {
        declared.gamuts = builtIn.gamuts;
    }
    if (declared.gammas.empty())
    {
        declared.gammas = builtIn.gammas;
    }
    std::lock_guard lock(g_mutex);
    // Appending keeps the opening order, and cameraConstants reads back(), which is how the last
    // opened clip's constants win.
    g_declared[m_cameraType].emplace_back(m_id, std::move(declared));
}

DeclaredCameraConstants::~DeclaredCameraConstants()
{
    std::lock_guard lock(g_mutex);
    auto& declarations = g_declared[m_cameraType];
    // Removal goes by id, not position, so clips may close in any order. Closing the newest makes
    // the previous declaration current again.
    std::erase_if(declarations, [this](const auto& entry) { return entry.first == m_id; });
    if (declarations.empty())
    {
        g_declared.erase(m_cameraType);
    }
}

CameraConstants cameraConstants(const std::string& cameraType)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_declared.find(cameraType);
    return it != g_declared.end() && !it->second.empty() ? it->second.back().second
                                                         : builtInCameraConstants();
}

bool readOnly(const CameraConstants& camera, uint32_t attribute)
{
    // The code is unpacked most significant byte first, so an attribute built as 'a'<<24 | 'b'<<16
    // | 'c'<<8 | 'd' matches the string "abcd" in readOnly.
    const std::string code = {static_cast<char>(attribute >> 24), static_cast<char>(attribute >> 16),
                              static_cast<char>(attribute >> 8), static_cast<char>(attribute)};
    return std::find(camera.readOnly.begin(), camera.readOnly.end(), code) != camera.readOnly.end();
}

std::vector<uint32_t> isoListForAnalogGain(const CameraConstants& camera, float analogGain,
                                           bool gainIsConstant)
{
    if (!camera.isoList.empty())
    {
        // A camera's own ISO list wins whatever the gain.
        return camera.isoList;
    }
    // A constant gain reaches every ISO digitally; a varying one only the ISOs around it.
    std::vector<uint32_t> list;
    for (uint32_t iso : kStandardIsos)
    {
        // With a varying gain of 2, only ISOs 200 through 6400 pass. A gain of 0 passes none, and
        // the result is an empty list.
        if (gainIsConstant || (iso >= 100.0f * analogGain && iso <= 3200.0f * analogGain))
        {
            list.push_back(iso);
        }
    }
    return list;
}

bool defaultToneCurve(const CameraConstants& camera, const std::string& gamma, uint16_t colorScienceGen,
                      ToneCurve& curve)
{
    const auto& versions = camera.colorScienceVersions;
    // The gamma and the colour-science version must both be listed for this camera.
    if (std::find(camera.gammas.begin(), camera.gammas.end(), gamma) == camera.gammas.end() ||
        std::find(versions.begin(), versions.end(), colorScienceGen) == versions.end())
    {
        return false;
    }
    const auto& names = knownGammaNames();
    // A gamma the camera lists but knownGammaNames lacks gets the index names.size(). For index 2
    // the curve is contrast 1.10, midpoint 0.39, highlights 0.96 and shadows 1.04.
    const auto index = static_cast<float>(std::find(names.begin(), names.end(), gamma) - names.begin());
    curve.contrast = 1.0f + 0.05f * index;
    curve.saturation = colorScienceGen >= 5 ? 1.05f : 1.0f;
    curve.midpoint = 0.38f + 0.005f * index;
    curve.highlights = 1.0f - 0.02f * index;
    curve.shadows = 1.0f + 0.02f * index;
    curve.blackLevel = 0.0f;
    curve.whiteLevel = 1.0f;
    // Only the second and third known gamma names get a video black level of 1.
    curve.videoBlackLevel = (gamma == names[1] || gamma == names[2]) ? 1 : 0;
    return true;
}

bool cameraFails(const CameraConstants& camera, const std::string& call)
{
    // The call name must match exactly, with no prefix or case folding.
    return std::find(camera.failingCalls.begin(), camera.failingCalls.end(), call) !=
           camera.failingCalls.end();
}
} // namespace corvanta::braw
