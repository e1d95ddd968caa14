#pragma once
// The effect host: loads one effect file, reads its PiPL from the file, registers it, and sends it commands
// with in_data and out_data built as After Effects or Premiere Pro build them. It keeps the parameter store
// of every instance (texts copied into guarded host buffers), the sequence slots and their ownership rules,
// the PF suites and, for After Effects, the AEGP suites over the project model.
#include "EntryThreads.h"
#include "Faults.h"
#include "GuardedHeap.h"
#include "Journal.h"
#include "LoadedModule.h"
#include "ProjectModel.h"
#include "SuiteRegistry.h"
#include "Watchdog.h"
#include "host/common/pipl.h"
#include "host/effect/effect_extras.h"
#include "host/effect/effect_params.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hostsim
{
constexpr size_t kEffectParamCount = 58;

struct EffectHostOptions
{
    uint32_t applId = host::fourCC("FXTC");
    int16_t versionMajor = 13;
    int16_t versionMinor = 25;
    bool nullBasicSuite = false;
    // Premiere Pro's clip timecode in frames (PF Utility Suite #2); nullopt makes the call fail.
    std::optional<int32_t> hostTimecodeFrames = 0;
};

struct EffectRegistrationCall
{
    std::string name;
    std::string matchName;
    std::string category;
    std::string entryPoint;
    uint32_t kind = 0;
    int32_t apiMajor = 0;
    int32_t apiMinor = 0;
    int32_t reserved = 0;
};

struct UserMessage
{
    std::string text;
    bool isError = false;
    std::string source; // "return_msg" or "aegp.report"
};

// The host's record of one parameter: its definition and the host buffers its texts were copied into, each
// exactly its registered length plus a guard.
struct ParamSlot
{
    PF_ParamDef def{};
    std::unique_ptr<char[]> names;
    size_t namesLength = 0;
    std::unique_ptr<char[]> label;
    size_t labelLength = 0;
    uint32_t dynamicFlags = 0; // After Effects: 2 hidden
};

struct EffectInstance
{
    uint64_t magic = 0;
    int id = 0;
    std::vector<ParamSlot> params; // index 0 is the layer
    PF_Handle slot = nullptr;
    Layer* layer = nullptr;
    bool removed = false;
    // Premiere Pro: the clip's prefs block the effect translates its parameters into.
    std::vector<uint8_t> prefs;
};

// An output world of the host: on the CPU ARGB 8/16/32 ('argb', 'ae16', 'ae32') or 8-bit BGRA ('bgra'); on
// the GPU float BGRA in an OpenCL buffer or CUDA device memory ('gp32'), whose bytes `buffer` holds after a
// read-back.
struct HostWorld
{
    PF_EffectWorld world{};
    uint32_t pixelFormat = 0;
    std::vector<uint8_t> buffer;
    std::shared_ptr<void> gpuMemory;
    uint32_t gpuFramework = 0;

    HostWorld(int32_t width, int32_t height, uint32_t format, int32_t rowPadding = 0);
    // A GPU world pre-filled with `sentinel` on the device of `framework` (OpenCL or CUDA); its `gpuMemory`
    // is null when there is no such device.
    static HostWorld gpu(int32_t width, int32_t height, int32_t rowPadding, float sentinel,
                         uint32_t framework = PF_GPU_Framework_OPENCL);
    // Copies the GPU memory into `buffer`; false when the device refuses.
    bool readBack();
    HostWorld(HostWorld&&) = default;
    HostWorld& operator=(HostWorld&&) = default;
    HostWorld(const HostWorld&) = delete;
    HostWorld& operator=(const HostWorld&) = delete;
    size_t bytesPerPixel() const;
    // Channel c (0 alpha, 1 red, 2 green, 3 blue) of pixel (x, y) as 0..1.
    float channel(int32_t x, int32_t y, int c) const;
};

class EffectHost
{
public:
    static constexpr size_t kGuardSize = 16;
    static constexpr uint8_t kGuardByte = 0xFD;

    EffectHost(Journal& journal, GuardedHeap& heap, SuiteRegistry& suites, Faults& faults,
               EffectHostOptions options);
    ~EffectHost();
    EffectHost(const EffectHost&) = delete;
    EffectHost& operator=(const EffectHost&) = delete;

    // dlopen, PiPL, exports and registration; false with `error` when the file cannot be a host's effect.
    bool load(const std::filesystem::path& file, std::string& error);
    const EffectRegistrationCall& registration() const { return m_registration; }
    const std::vector<host::pipl::Property>& pipl() const { return m_pipl; }
    const std::string& moduleName() const { return m_moduleName; }
    bool isPremiere() const { return m_options.applId == host::fourCC("PrMr"); }
    bool isAfterEffects() const { return m_options.applId == host::fourCC("FXTC"); }

    EffectInstance& globalInstance() { return *m_global; }
    EffectInstance& newInstance(Layer* layer);

    // Sends one command; the parameter array is built for the commands that carry one.
    PF_Err send(PF_Cmd cmd, EffectInstance& instance, void* extra = nullptr);
    const PF_OutData& lastOut() const { return m_out; }
    PF_Handle globalData() const { return m_globalData; }
    uint32_t outFlags() const { return m_outFlags; }
    uint32_t outFlags2() const { return m_outFlags2; }
    uint32_t gpuWhat() const { return m_gpuWhat; }
    bool declaredSourceSettings() const { return m_declaredSourceSettings; }
    const std::vector<UserMessage>& messages() const { return m_messages; }
    // After GET_FLATTENED_SEQUENCE_DATA: the bytes the host keeps in the project.
    const std::vector<uint8_t>& flatBytes() const { return m_flatBytes; }

    // SMART_PRE_RENDER then SMART_RENDER of comp frame `frame` into `output` (CPU).
    PF_Err renderSmart(EffectInstance& instance, int32_t frame, HostWorld& output);
    // SMART_PRE_RENDER offering the set-up OpenCL device, then SMART_RENDER_GPU when the effect found a GPU
    // render possible (else SMART_RENDER), then the read-back of the GPU world.
    PF_Err renderSmartGpu(EffectInstance& instance, int32_t frame, HostWorld& output);
    // GPU_DEVICE_SETUP for device 0 of `whatGpu` (1 OpenCL; 3 CUDA, a real device where the CUDA runtime
    // beside the plug-in reports one; Metal, and CUDA without a device, only as faults with null objects);
    // the result, and whether the effect took the device for GPU renders.
    PF_Err gpuDeviceSetup(uint32_t whatGpu);
    bool gpuReady() const { return m_gpuReady; }
    PF_Err gpuDeviceSetdown();
    // FRAME_SETUP, RENDER, FRAME_SETDOWN of comp frame `frame` into `output`.
    PF_Err renderLegacy(EffectInstance& instance, int32_t frame, HostWorld& output);
    const PF_PreRenderOutput& lastPreRender() const { return m_preRender; }
    // Comp frames rendered as `renderSmart` does, into worlds of `format`, on `threads` threads at once once
    // the effect declared threaded rendering (else on this thread alone); their results in frame order.
    std::vector<PF_Err> renderSmartFrames(EffectInstance& instance, const std::vector<int32_t>& frames,
                                          std::vector<HostWorld>& outputs, int threads);
    // For the callbacks: the world of the render running on the calling thread.
    HostWorld* worldOf(const PF_EffectWorld* world);
    HostWorld* renderOutput();

    // Sets a parameter's value as the user would (popup 1-based, checkbox 0/1, slider value).
    void setParamValue(EffectInstance& instance, int32_t index, double value);
    double paramValue(const EffectInstance& instance, int32_t index) const;
    bool paramHidden(const EffectInstance& instance, int32_t index) const;
    // Restores a stored hidden state (After Effects: the dynamic stream flag; Premiere Pro: the UI flag).
    void setParamHidden(EffectInstance& instance, int32_t index, bool hidden);
    // The 58 parameters as text lines, one per parameter.
    std::vector<std::string> describeParams(const EffectInstance& instance) const;

    ProjectModel& project() { return m_project; }
    // The render's downsampling, 1/1 by default (1/2 renders half resolution into half-size worlds).
    void setDownsample(int32_t num, uint32_t den) { m_downsample = {num, den}; }
    void setWatchdog(Watchdog* watchdog) { m_watchdog = watchdog; }
    // Premiere Pro's PF Source Settings Suite #1; the default answers as an unreachable importer.
    std::function<PF_Err(EffectInstance&, void* data, int32_t size)> sourceSettingsCommand;

    // For the suite thunks.
    static EffectHost* active();
    Journal& journal() { return m_journal; }
    GuardedHeap& heap() { return m_heap; }
    Faults& faults() { return m_faults; }
    EffectInstance* instanceOf(PF_ProgPtr effect_ref, const char* what);
    PF_Err addParam(PF_ProgPtr effect_ref, int32_t index, PF_ParamDef* def);
    PF_Err checkoutParam(PF_ProgPtr effect_ref, int32_t index, PF_ParamDef* def);
    PF_Err checkinParam(PF_ProgPtr effect_ref, PF_ParamDef* def);
    PF_Err updateParamUI(PF_ProgPtr effect_ref, int32_t index, const PF_ParamDef* def);
    PF_Err performSourceSettingsCommand(PF_ProgPtr effect_ref, void* data, int32_t size);
    void declareSourceSettings(bool value) { m_declaredSourceSettings = value; }
    std::optional<int32_t> hostTimecodeFrames() const { return m_options.hostTimecodeFrames; }
    char* returnMessageBuffer();
    void recordMessage(UserMessage message);
    // AEGP references live within one command.
    void countAegp(const std::string& kind, int delta);

private:
    void registerSuites();
    void buildInData(PF_InData& in, EffectInstance& instance);
    PF_Err sendAt(PF_Cmd cmd, EffectInstance& instance, void* extra, int32_t frame, PF_LayerDef* output);
    void checkGuards(const EffectInstance& instance, const char* what);
    void afterCommand(PF_Cmd cmd, EffectInstance& instance, PF_Handle slotBefore, PF_Err result,
                      const PF_OutData& out, std::array<PF_ParamDef, kEffectParamCount>* copies);
    void copyText(const char* text, std::unique_ptr<char[]>& buffer, size_t& length);
    void keepPreRender(const PF_PreRenderOutput& preRender);

    Journal& m_journal;
    GuardedHeap& m_heap;
    SuiteRegistry& m_suites;
    Faults& m_faults;
    EffectHostOptions m_options;
    EntryThreads m_threads{m_journal};
    std::unique_ptr<LoadedModule> m_module;
    std::string m_moduleName;
    std::vector<host::pipl::Property> m_pipl;
    EffectRegistrationCall m_registration;
    PF_EffectMainFunc m_main = nullptr;
    std::unique_ptr<EffectInstance> m_global;
    std::vector<std::unique_ptr<EffectInstance>> m_instances;
    PF_Handle m_globalData = nullptr;
    uint32_t m_outFlags = 0;
    uint32_t m_outFlags2 = 0;
    bool m_declaredSourceSettings = false;
    PF_OutData m_out{};
    std::vector<UserMessage> m_messages;
    std::vector<uint8_t> m_flatBytes;
    ProjectModel m_project;
    Watchdog* m_watchdog = nullptr;
    PF_RationalScale m_downsample{1, 1};
    uint32_t m_gpuWhat = 0;
    void* m_gpuData = nullptr;
    bool m_gpuReady = false;
    bool m_gpuSetUp = false;
    PF_PreRenderOutput m_preRender{};
    int m_nextInstance = 1;
    // Commands on several threads: what they record together, and the render overlap.
    std::mutex m_mutex;
    std::atomic<int> m_rendersAtOnce{0};
};

const char* commandName(PF_Cmd cmd);
} // namespace hostsim
