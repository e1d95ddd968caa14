/*
 * Hosts one loaded effect plug-in. It reads the plug-in's ELF file and PiPL, resolves its entry
 * point, and drives it with commands, building in_data for each call and checking the effect's
 * behaviour afterwards. Every command goes through sendAt, which swaps in a fresh per-thread
 * CommandState and hands out copies of the stored parameter definitions. It brackets the call with
 * the guarded heap, the watchdog and the module scope, then lets afterCommand check return
 * messages, checkouts, AEGP counts, guard bytes and the sequence-data handle. The in_data
 * callbacks reach the host through the process-wide s_active pointer and find the running
 * command's output world and return message through thread-local state.
 */
#include "EffectHost.h"

#include "CudaDevice.h"
#include "EffectSuites.h"
#include "ElfReader.h"
#include "GpuContext.h"
#include "OpenCLFaults.h"
#include "host/effect/pf_suites.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <thread>

namespace hostsim
{
namespace
{
// Stamped into the global instance and each new instance; instanceOf checks it only after
// confirming the pointer belongs to this host.
constexpr uint64_t kInstanceMagic = 0x4546464543544858; // "EFFECTHX"
// The host that the in_data callbacks reach; the constructor sets it, and the destructor clears it
// only if it still points at that host.
EffectHost* s_active = nullptr;

// What belongs to the command running on a thread. Commands nest (a window that calls the effect again) and
// renders run on several threads at once, so none of it can be the host's.
struct CommandState
{
    // The running command's out_data, so hsSprintf can recognise its return_msg buffer; null
    // between commands.
    PF_OutData* out = nullptr;
    // The world that a render on this thread writes to; hsFill and the output checkout accept only
    // this one.
    HostWorld* renderOutput = nullptr;
    // Live AEGP objects per kind made during this command, raised and lowered by countAegp; any
    // count above zero at the end is reported as a leak.
    std::map<std::string, int> aegpLive;
    // Parameter checkouts minus check-ins in this command; afterCommand expects zero.
    int32_t checkouts = 0;
};
thread_local CommandState t_command;

EffectHost& host()
{
    // Dereferences with no check, so these callbacks are only meaningful while a host is active.
    return *s_active;
}

// in_data callbacks, each a separate function so the caller's module shows in its return address.
extern "C" __attribute__((noinline)) PF_Err hsAddParam(PF_ProgPtr effect_ref, int32_t index, PF_ParamDef* def)
{
    return host().addParam(effect_ref, index, def);
}
extern "C" __attribute__((noinline)) PF_Err hsCheckoutParam(PF_ProgPtr effect_ref, int32_t index, int32_t,
                                                            int32_t, uint32_t, PF_ParamDef* def)
{
    return host().checkoutParam(effect_ref, index, def);
}
extern "C" __attribute__((noinline)) PF_Err hsCheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* def)
{
    return host().checkinParam(effect_ref, def);
}
extern "C" __attribute__((noinline)) char* hsStringCopy(char* dst, const char* src)
{
    return std::strcpy(dst, src);
}
extern "C" __attribute__((noinline)) int32_t hsSprintf(char* dst, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Only the return message is a buffer the host knows the size of.
    const size_t bound = dst == host().returnMessageBuffer() ? PF_MAX_RETURN_MSG : 4096;
    // Returns the length the full text would have had, which exceeds what was written when the
    // text was cut at the bound.
    const int written = std::vsnprintf(dst, bound, format, args);
    va_end(args);
    return written;
}
extern "C" __attribute__((noinline)) PF_Err hsFill(PF_ProgPtr, const PF_Pixel8* color, const PF_Rect* rect,
                                                   PF_LayerDef* world)
{
    HostWorld* target = host().worldOf(world);
    // GPU worlds have a null data pointer, so they are refused here along with worlds that are not
    // this thread's render output.
    if (!target || !color || !world->data)
    {
        host().journal().violation("render.fill_unknown_world",
                                   "fill of a world the host did not make, or a GPU world");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    char text[48];
    std::snprintf(text, sizeof(text), "%u %u %u %u", color->alpha, color->red, color->green, color->blue);
    host().journal().call("util.fill", text);
    // A null rect means the whole world. Any rect is clipped to the world, so left -5 and right 10
    // on a world 8 wide fill x 0 through 7.
    const PF_Rect all{0, 0, world->width, world->height};
    const PF_Rect r = rect ? *rect : all;
    const uint8_t argb[4] = {color->alpha, color->red, color->green, color->blue};
    for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, world->height); ++y)
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, world->width); ++x)
        {
            uint8_t* p = static_cast<uint8_t*>(world->data) + size_t(y) * size_t(world->rowbytes) +
                         size_t(x) * target->bytesPerPixel();
            for (int c = 0; c < 4; ++c)
            {
                // The colour is held in A, R, G, B order; BGRA32 writes it reversed, and 8-bit
                // formats other than BGRA32 take it as is.
                if (target->pixelFormat == PF_PixelFormat_ARGB64)
                {
                    // 16-bit channels run to 32768, not 65535: 255 gives 32768, and 128 gives
                    // 128*32768/255 = 16448.
                    const auto v = uint16_t(uint32_t(argb[c]) * 32768 / 255);
                    std::memcpy(p + 2 * c, &v, 2);
                }
                else if (target->pixelFormat == PF_PixelFormat_ARGB128)
                {
                    // Float channels run from 0 to 1, so 255 becomes 1.0.
                    const float v = float(argb[c]) / 255.0f;
                    std::memcpy(p + 4 * c, &v, 4);
                }
                else if (target->pixelFormat == PF_PixelFormat_BGRA32)
                    p[c] = argb[3 - c];
                else
                    p[c] = argb[c];
            }
        }
    return PF_Err_NONE;
}

extern "C" __attribute__((noinline)) PF_Err hsCheckoutLayer(PF_ProgPtr, int32_t index, int32_t,
                                                            const PF_RenderRequest* request, int32_t, int32_t,
                                                            uint32_t, PF_CheckoutResult* result)
{
    // Only layer 0, the instance's input layer, can be checked out. The result covers exactly the
    // requested rect.
    if (!result || !request || index != 0)
        return PF_Err_BAD_CALLBACK_PARAM;
    *result = PF_CheckoutResult{};
    result->result_rect = request->rect;
    result->max_result_rect = request->rect;
    return PF_Err_NONE;
}

extern "C" __attribute__((noinline)) PF_Err hsCheckoutOutput(PF_ProgPtr, PF_EffectWorld** output)
{
    // Null when no render is running on this thread, yet the call still reports success.
    HostWorld* world = host().renderOutput();
    *output = world ? &world->world : nullptr;
    return PF_Err_NONE;
}

extern "C" __attribute__((noinline)) PF_Err hsCheckoutLayerPixels(PF_ProgPtr, int32_t,
                                                                  PF_EffectWorld** pixels)
{
    *pixels = nullptr;
    // Input pixels are never provided: the checkout is noted and refused with a null world.
    host().journal().note("render.input_pixels", "the effect checked out its input pixels");
    return PF_Err_BAD_CALLBACK_PARAM;
}

extern "C" __attribute__((noinline)) PF_Err hsCheckinLayerPixels(PF_ProgPtr, int32_t)
{
    return PF_Err_NONE;
}

// Shared by every command and thread; they hold only function pointers, so no state passes between
// renders through them.
const PF_PreRenderCallbacks s_preRenderCallbacks{hsCheckoutLayer};
const PF_SmartRenderCallbacks s_smartRenderCallbacks{hsCheckoutLayerPixels, hsCheckinLayerPixels,
                                                     hsCheckoutOutput};

const PF_UtilCallbacks s_utils{hsStringCopy, hsSprintf, hsFill};

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", value);
    return text;
}

std::string number(double value)
{
    std::ostringstream text;
    // The classic locale keeps the decimal point a dot whatever the process locale is, so journal
    // lines read the same everywhere.
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

// Entries with their trailing blanks written as "+Nsp", so placeholders stay readable.
std::string describeNames(const char* names)
{
    // Example: "Low|High  " becomes "Low|High+2sp"; an empty list stays empty, and a null pointer
    // reads "null".
    if (names == nullptr)
        return "null";
    std::string out;
    std::string_view rest(names);
    while (true)
    {
        const size_t bar = rest.find('|');
        std::string_view entry = rest.substr(0, bar);
        // Only trailing blanks are counted; leading and inner ones stay in the text.
        size_t blanks = 0;
        while (blanks < entry.size() && entry[entry.size() - 1 - blanks] == ' ')
            ++blanks;
        out += std::string(entry.substr(0, entry.size() - blanks));
        if (blanks > 0)
            out += "+" + std::to_string(blanks) + "sp";
        if (bar == std::string_view::npos)
            break;
        out += "|";
        rest = rest.substr(bar + 1);
    }
    return out;
}

bool carriesParams(PF_Cmd cmd)
{
    // These commands are handed the parameter array; sendAt refuses them unless the instance holds
    // exactly kEffectParamCount parameters.
    return cmd == PF_Cmd_RENDER || cmd == PF_Cmd_USER_CHANGED_PARAM || cmd == PF_Cmd_UPDATE_PARAMS_UI ||
           cmd == PF_Cmd_SEQUENCE_FLATTEN || cmd == PF_Cmd_GET_FLATTENED_SEQUENCE_DATA ||
           cmd == PF_Cmd_TRANSLATE_PARAMS_TO_PREFS;
}

void takeValue(PF_ParamDef& stored, const PF_ParamDef& changed)
{
    // Only popup, checkbox and float slider values are carried over; other types keep their stored
    // value.
    switch (stored.param_type)
    {
    case PF_Param_POPUP:
        stored.u.pd.value = changed.u.pd.value;
        break;
    case PF_Param_CHECKBOX:
        stored.u.bd.value = changed.u.bd.value;
        break;
    case PF_Param_FLOAT_SLIDER:
        stored.u.fs_d.value = changed.u.fs_d.value;
        break;
    default:
        break;
    }
}
} // namespace

HostWorld::HostWorld(int32_t width, int32_t height, uint32_t format, int32_t rowPadding) : pixelFormat(format)
{
    world.width = width;
    world.height = height;
    // Row bytes are the packed width plus the padding: 10 pixels of ARGB32 with padding 4 give 44
    // bytes per row.
    world.rowbytes = int32_t(size_t(width) * bytesPerPixel()) + rowPadding;
    // Only ARGB64 is marked deep; float worlds get no flag here.
    world.world_flags = format == PF_PixelFormat_ARGB64 ? uint32_t{PF_WorldFlag_DEEP} : 0u;
    buffer.assign(size_t(world.rowbytes) * size_t(height), 0xCD); // poison: pixels never written show
    world.data = buffer.data();
    world.extent_hint = {0, 0, width, height};
}

HostWorld HostWorld::gpu(int32_t width, int32_t height, int32_t rowPadding, float sentinel,
                         uint32_t framework)
{
    // Data is nulled so hsFill and the other CPU paths refuse the world. The CPU buffer stays as
    // the read-back target and sets the size of the GPU buffer.
    HostWorld world(width, height, PF_PixelFormat_GPU_BGRA128, rowPadding);
    world.world.data = nullptr;
    world.gpuFramework = framework;
    // CUDA takes memory from CudaDevice and every other framework from GpuContext; the
    // shared_ptr's deleter returns it to the same device. With no device, gpuMemory stays empty.
    if (framework == PF_GPU_Framework_CUDA)
    {
        if (CudaDevice* device = CudaDevice::get())
            world.gpuMemory =
                std::shared_ptr<void>(device->newBuffer(world.buffer.size(), sentinel),
                                      [device](void* memory) { device->releaseBuffer(memory); });
    }
    else if (GpuContext* context = GpuContext::get())
        world.gpuMemory = std::shared_ptr<void>(context->newBuffer(world.buffer.size(), sentinel),
                                                [context](void* memory) { context->releaseBuffer(memory); });
    return world;
}

bool HostWorld::readBack()
{
    // False when the framework's device is missing or its copy fails; on success the CPU buffer
    // holds the GPU pixels for channel() to read.
    if (gpuFramework == PF_GPU_Framework_CUDA)
    {
        CudaDevice* device = CudaDevice::get();
        return device != nullptr && device->readBack(gpuMemory.get(), buffer.data(), buffer.size());
    }
    GpuContext* context = GpuContext::get();
    return context != nullptr && context->readBack(gpuMemory.get(), buffer.data(), buffer.size());
}

size_t HostWorld::bytesPerPixel() const
{
    // ARGB64 takes 8 bytes, ARGB32 and BGRA32 take 4, and every other format, float ARGB and GPU
    // BGRA included, takes 16.
    return pixelFormat == PF_PixelFormat_ARGB64                                           ? 8
           : pixelFormat == PF_PixelFormat_ARGB32 || pixelFormat == PF_PixelFormat_BGRA32 ? 4
                                                                                          : 16;
}

float HostWorld::channel(int32_t x, int32_t y, int c) const
{
    // c picks the channel in A, R, G, B order, 0 being alpha. Nothing is bounds-checked here, so
    // x, y and c must lie within the world and 0 to 3.
    const uint8_t* p = buffer.data() + size_t(y) * size_t(world.rowbytes) + size_t(x) * bytesPerPixel();
    if (pixelFormat == PF_PixelFormat_ARGB64)
    {
        uint16_t v = 0;
        std::memcpy(&v, p + 2 * c, 2);
        // The inverse of hsFill's scale: 32768 reads as 1.0.
        return float(v) / 32768.0f;
    }
    if (pixelFormat == PF_PixelFormat_ARGB128)
    {
        float v = 0;
        std::memcpy(&v, p + 4 * c, 4);
        return v;
    }
    if (pixelFormat == PF_PixelFormat_BGRA32)
        return float(p[3 - c]) / 255.0f;
    if (pixelFormat == PF_PixelFormat_GPU_BGRA128)
    {
        float v = 0;
        // GPU worlds store B, G, R, A floats, so channel c sits in float slot 3 - c.
        std::memcpy(&v, p + 4 * (3 - c), 4);
        return v;
    }
    return float(p[c]) / 255.0f;
}

const char* commandName(PF_Cmd cmd)
{
    static const char* const names[] = {"ABOUT",
                                        "GLOBAL_SETUP",
                                        "UNUSED_0",
                                        "GLOBAL_SETDOWN",
                                        "PARAMS_SETUP",
                                        "SEQUENCE_SETUP",
                                        "SEQUENCE_RESETUP",
                                        "SEQUENCE_FLATTEN",
                                        "SEQUENCE_SETDOWN",
                                        "DO_DIALOG",
                                        "FRAME_SETUP",
                                        "RENDER",
                                        "FRAME_SETDOWN",
                                        "USER_CHANGED_PARAM",
                                        "UPDATE_PARAMS_UI",
                                        "EVENT",
                                        "GET_EXTERNAL_DEPENDENCIES",
                                        "COMPLETELY_GENERAL",
                                        "QUERY_DYNAMIC_FLAGS",
                                        "AUDIO_RENDER",
                                        "AUDIO_SETUP",
                                        "AUDIO_SETDOWN",
                                        "ARBITRARY_CALLBACK",
                                        "SMART_PRE_RENDER",
                                        "SMART_RENDER",
                                        "RESERVED1",
                                        "RESERVED2",
                                        "RESERVED3",
                                        "GET_FLATTENED_SEQUENCE_DATA",
                                        "TRANSLATE_PARAMS_TO_PREFS",
                                        "RESERVED4",
                                        "SMART_RENDER_GPU",
                                        "GPU_DEVICE_SETUP",
                                        "GPU_DEVICE_SETDOWN"};
    // Indexes the table by command value, so its entries must follow the PF_Cmd numbering; values
    // below 0 or from PF_Cmd_NUM_CMDS up read "UNKNOWN".
    return cmd >= 0 && cmd < PF_Cmd_NUM_CMDS ? names[cmd] : "UNKNOWN";
}

namespace
{
// Renders may come from any of the host's threads; everything else comes from its main one.
EntryThread commandThread(PF_Cmd cmd)
{
    // Used both for the thread check in sendAt and to decide which commands count toward
    // overlapping renders.
    switch (cmd)
    {
    case PF_Cmd_FRAME_SETUP:
    case PF_Cmd_RENDER:
    case PF_Cmd_FRAME_SETDOWN:
    case PF_Cmd_SMART_PRE_RENDER:
    case PF_Cmd_SMART_RENDER:
    case PF_Cmd_SMART_RENDER_GPU:
        return EntryThread::AnyHost;
    default:
        return EntryThread::Main;
    }
}
} // namespace

EffectHost* EffectHost::active()
{
    return s_active;
}

EffectHost::EffectHost(Journal& journal, GuardedHeap& heap, SuiteRegistry& suites, Faults& faults,
                       EffectHostOptions options)
    : m_journal(journal), m_heap(heap), m_suites(suites), m_faults(faults), m_options(options)
{
    // A second host is journalled but still takes over s_active, so callbacks go to the newest
    // host.
    if (s_active != nullptr)
        m_journal.violation("process.second_effect_host", "another effect host is active in this process");
    s_active = this;
    // OpenCL fault injection uses this host's faults and journal until the destructor clears them.
    setOpenCLFaultSource(&m_faults, &m_journal);
    // The global instance receives the global and GPU commands; it carries the magic but has no
    // id, layer or parameters.
    m_global = std::make_unique<EffectInstance>();
    m_global->magic = kInstanceMagic;
    registerSuites();
}

EffectHost::~EffectHost()
{
    // Instances are freed before the global one. s_active and the OpenCL fault source are reset
    // only if no later host has taken them over.
    m_instances.clear();
    m_global.reset();
    if (s_active == this)
    {
        s_active = nullptr;
        setOpenCLFaultSource(nullptr, nullptr);
    }
}

void EffectHost::registerSuites()
{
    registerEffectSuites(m_suites, isPremiere());
}

bool EffectHost::load(const std::filesystem::path& file, std::string& error)
{
    // Each step sets error and returns false on failure, in this order: ELF file, PiPL section,
    // PiPL parse, export checks, entry name, module load, symbol lookup.
    auto elf = ElfReader::open(file, error);
    if (!elf)
        return false;
    const auto section = elf->section(host::pipl::kSectionName);
    if (!section)
    {
        error = "no PiPL section in " + file.string();
        return false;
    }
    auto properties = host::pipl::read(section->data(), section->size(), error);
    if (!properties)
        return false;
    m_pipl = std::move(*properties);
    // Exports other than the two entry names, and STB_GNU_UNIQUE symbols, are journalled but do
    // not stop the load.
    const ExportReport exports =
        checkExports(elf->dynamicSymbols(), {"EffectMain", "PluginDataEntryFunction"});
    for (const auto& name : exports.unexpected)
        m_journal.violation("load.unexpected_export", file.filename().string() + " exports " + name);
    for (const auto& name : exports.gnuUnique)
        m_journal.violation("load.gnu_unique", file.filename().string() + " has STB_GNU_UNIQUE " + name);
    // The entry point's name comes from the PiPL property keyed "8664" rather than from a fixed
    // symbol name.
    const auto* entryProperty = host::pipl::find(m_pipl, host::fourCC("8664"));
    const auto entryName = entryProperty ? host::pipl::cStringText(*entryProperty) : std::nullopt;
    if (!entryName)
    {
        error = "PiPL names no entry point";
        return false;
    }
    m_module = LoadedModule::open(std::filesystem::absolute(file), error);
    if (!m_module)
        return false;
    // The module name is found from the entry's address and is later given to PluginCallScope on
    // every command.
    m_moduleName = moduleOf(m_module->symbol(entryName->c_str()));
    m_main = reinterpret_cast<PF_EffectMainFunc>(m_module->symbol(entryName->c_str()));
    auto* registerFn = reinterpret_cast<PF_PluginDataEntryFunc>(m_module->symbol("PluginDataEntryFunction"));
    if (!m_main || !registerFn)
    {
        error = "the effect lacks EffectMain or PluginDataEntryFunction";
        return false;
    }
    // The callback is a captureless lambda so that it converts to a plain function pointer. It
    // reaches m_registration through this static, which each load points at its own host.
    static EffectRegistrationCall* s_target = nullptr;
    s_target = &m_registration;
    PF_PluginDataCB callback = [](void*, const char* name, const char* match, const char* category,
                                  const char* entry, uint32_t kind, int32_t major, int32_t minor,
                                  int32_t reserved) -> int32_t
    {
        *s_target = {name ? name : "",
                     match ? match : "",
                     category ? category : "",
                     entry ? entry : "",
                     kind,
                     major,
                     minor,
                     reserved};
        return 0;
    };
    m_threads.check("PluginDataEntryFunction", EntryThread::Main);
    // The registry's table may be null here when another registry is active.
    const PF_Err registered =
        registerFn(nullptr, callback, const_cast<SPBasicSuite*>(m_suites.table()), "hostsim", "1.0");
    m_journal.call("call.PluginDataEntryFunction", "result " + std::to_string(registered));
    const auto pascal = [&](uint32_t key)
    {
        const auto* p = host::pipl::find(m_pipl, key);
        return p ? host::pipl::pascalText(*p).value_or("") : std::string();
    };
    // A mismatch between the registered strings and the PiPL's is journalled but does not fail the
    // load; only a nonzero result from the registration function does.
    if (m_registration.name != pascal(host::fourCC("name")) ||
        m_registration.matchName != pascal(host::fourCC("eMNA")) ||
        m_registration.category != pascal(host::fourCC("catg")) || m_registration.entryPoint != *entryName)
        m_journal.violation("register.mismatch", "registration strings differ from the PiPL's");
    return registered == 0;
}

EffectInstance& EffectHost::newInstance(Layer* layer)
{
    // Instances are held by unique_ptr, so their addresses, handed out as effect_ref, stay valid
    // as the vector grows.
    m_instances.push_back(std::make_unique<EffectInstance>());
    EffectInstance& instance = *m_instances.back();
    instance.magic = kInstanceMagic;
    instance.id = m_nextInstance++;
    instance.layer = layer;
    // Parameter 0 is always the input layer, so the effect's own parameters start at index 1.
    ParamSlot input;
    input.def.param_type = PF_Param_LAYER;
    instance.params.push_back(std::move(input));
    return instance;
}

EffectInstance* EffectHost::instanceOf(PF_ProgPtr effect_ref, const char* what)
{
    auto* instance = static_cast<EffectInstance*>(effect_ref);
    // Membership is checked first and the || short-circuits, so magic and removed are only read
    // through pointers the host owns.
    const bool known =
        instance == m_global.get() || std::any_of(m_instances.begin(), m_instances.end(),
                                                  [&](const auto& i) { return i.get() == instance; });
    if (!known || instance->magic != kInstanceMagic || instance->removed)
    {
        m_journal.violation("effect.unknown_ref",
                            std::string(what) + " with an unknown or removed effect_ref");
        return nullptr;
    }
    return instance;
}

void EffectHost::copyText(const char* text, std::unique_ptr<char[]>& buffer, size_t& length)
{
    // A null text leaves buffer and length as they were.
    if (text == nullptr)
        return;
    length = std::strlen(text);
    // Layout is the text, its zero, then kGuardSize guard bytes; checkGuards later reads the guard
    // bytes starting at length + 1.
    buffer.reset(new char[length + 1 + kGuardSize]);
    std::memcpy(buffer.get(), text, length + 1);
    std::memset(buffer.get() + length + 1, kGuardByte, kGuardSize);
}

PF_Err EffectHost::addParam(PF_ProgPtr effect_ref, int32_t index, PF_ParamDef* def)
{
    EffectInstance* instance = instanceOf(effect_ref, "add_param");
    if (!instance || !def)
        return PF_Err_BAD_CALLBACK_PARAM;
    // An injected fault returns its code, or out-of-memory when the fault carries none, before
    // anything is stored.
    if (const auto fault = m_faults.fire("effect.add_param"))
        return PF_Err(fault->code ? fault->code : PF_Err_OUT_OF_MEMORY);
    // Any index other than -1 is only warned about; the parameter is still appended at the end.
    if (index != -1)
        m_journal.warning("param.add_index", "add_param with index " + std::to_string(index));
    if (instance->params.size() >= kEffectParamCount)
    {
        m_journal.violation("param.too_many", "add_param past 58 parameters");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // An unterminated name is journalled but still stored as given.
    if (std::memchr(def->name, 0, sizeof(def->name)) == nullptr)
        m_journal.violation("buffer.unterminated_name", "parameter name without its zero");
    // The definition is copied by value. Popup names and checkbox and button labels are copied
    // into host-owned guarded buffers, and the stored pointers are redirected to them, so the
    // effect's strings need not outlive the call.
    ParamSlot slot;
    slot.def = *def;
    if (def->param_type == PF_Param_POPUP)
    {
        copyText(def->u.pd.u_names, slot.names, slot.namesLength);
        slot.def.u.pd.u_names = slot.names.get();
    }
    else if (def->param_type == PF_Param_CHECKBOX)
    {
        copyText(def->u.bd.u_label, slot.label, slot.labelLength);
        slot.def.u.bd.u_label = slot.label.get();
    }
    else if (def->param_type == PF_Param_BUTTON)
    {
        copyText(def->u.button_d.u_label, slot.label, slot.labelLength);
        slot.def.u.button_d.u_label = slot.label.get();
    }
    // In After Effects the invisible flag is also kept in dynamicFlags, the bit that paramHidden
    // and setParamHidden use for that host.
    if (isAfterEffects() && (def->ui_flags & PF_PUI_INVISIBLE) != 0)
        slot.dynamicFlags |= 2;
    instance->params.push_back(std::move(slot));
    return PF_Err_NONE;
}

PF_Err EffectHost::checkoutParam(PF_ProgPtr effect_ref, int32_t index, PF_ParamDef* def)
{
    EffectInstance* instance = instanceOf(effect_ref, "checkout_param");
    if (!instance || !def)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (const auto fault = m_faults.fire("effect.checkout"))
        return PF_Err(fault->code ? fault->code : PF_Err_BAD_CALLBACK_PARAM);
    // Valid indices run from 0 to params.size() - 1, index 0 being the input layer.
    if (index < 0 || size_t(index) >= instance->params.size())
    {
        m_journal.violation("param.bad_index", "checkout_param of index " + std::to_string(index));
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *def = instance->params[size_t(index)].def;
    // Counted per thread and per command; a nested command starts from zero, and afterCommand
    // reports any count other than zero.
    ++t_command.checkouts;
    return PF_Err_NONE;
}

PF_Err EffectHost::checkinParam(PF_ProgPtr effect_ref, PF_ParamDef*)
{
    EffectInstance* instance = instanceOf(effect_ref, "checkin_param");
    if (!instance)
        return PF_Err_BAD_CALLBACK_PARAM;
    // The host takes the definition back even when it answers the check-in with an error.
    --t_command.checkouts;
    if (const auto fault = m_faults.fire("effect.checkin"))
        return PF_Err(fault->code ? fault->code : PF_Err_BAD_CALLBACK_PARAM);
    return PF_Err_NONE;
}

PF_Err EffectHost::updateParamUI(PF_ProgPtr effect_ref, int32_t index, const PF_ParamDef* def)
{
    EffectInstance* instance = instanceOf(effect_ref, "PF_UpdateParamUI");
    if (!instance || !def)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (const auto fault = m_faults.fire("effect.update_param_ui"))
        return PF_Err(fault->code ? fault->code : PF_Err_BAD_CALLBACK_PARAM);
    if (index < 0 || size_t(index) >= instance->params.size())
    {
        m_journal.violation("param.bad_index", "PF_UpdateParamUI of index " + std::to_string(index));
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Changes go straight into the stored definition, while fields collects one text per changed
    // field for the journal.
    PF_ParamDef& stored = instance->params[size_t(index)].def;
    std::vector<std::string> fields;
    if (stored.ui_flags != def->ui_flags)
    {
        fields.push_back("ui_flags " + hex(stored.ui_flags) + "->" + hex(def->ui_flags));
        stored.ui_flags = def->ui_flags;
    }
    // The name is compared across the whole buffer. The copy is cut at its last byte, so the
    // stored name always ends in a zero even when the new one did not.
    if (std::strncmp(stored.name, def->name, sizeof(stored.name)) != 0)
    {
        if (std::memchr(def->name, 0, sizeof(def->name)) == nullptr)
            m_journal.violation("buffer.unterminated_name", "PF_UpdateParamUI name without its zero");
        std::memcpy(stored.name, def->name, sizeof(stored.name));
        stored.name[sizeof(stored.name) - 1] = '\0';
        fields.push_back(std::string("name ") + stored.name);
    }
    // Defaults are always overwritten, but they are journalled only when they differ.
    switch (stored.param_type)
    {
    case PF_Param_POPUP:
        if (stored.u.pd.dephault != def->u.pd.dephault)
            fields.push_back("default " + std::to_string(def->u.pd.dephault));
        stored.u.pd.dephault = def->u.pd.dephault;
        break;
    case PF_Param_CHECKBOX:
        if (stored.u.bd.dephault != def->u.bd.dephault)
            fields.push_back("default " + std::to_string(def->u.bd.dephault));
        stored.u.bd.dephault = def->u.bd.dephault;
        break;
    case PF_Param_FLOAT_SLIDER:
        if (stored.u.fs_d.dephault != def->u.fs_d.dephault)
            fields.push_back("default " + number(def->u.fs_d.dephault));
        stored.u.fs_d.dephault = def->u.fs_d.dephault;
        break;
    default:
        break;
    }
    // The value itself is taken only when the change flag asks for it, and only for the types that
    // takeValue knows.
    if ((def->uu_change_flags & PF_ChangeFlag_CHANGED_VALUE) != 0)
    {
        takeValue(stored, *def);
        fields.push_back("value");
    }
    // One call line per update, with " unchanged" added when no field changed, followed by one
    // note line per changed field.
    m_journal.call("param.update", std::to_string(index) + (fields.empty() ? " unchanged" : ""));
    for (const auto& field : fields)
        m_journal.note("param.update.field", std::to_string(index) + " " + field);
    return PF_Err_NONE;
}

PF_Err EffectHost::performSourceSettingsCommand(PF_ProgPtr effect_ref, void* data, int32_t size)
{
    EffectInstance* instance = instanceOf(effect_ref, "PerformSourceSettingsCommand");
    if (!instance)
        return PF_Err_BAD_CALLBACK_PARAM;
    m_journal.call("bridge.command", "size " + std::to_string(size));
    // Without a handler set, the command is journalled and answered with success.
    return sourceSettingsCommand ? sourceSettingsCommand(*instance, data, size) : PF_Err_NONE;
}

void EffectHost::recordMessage(UserMessage message)
{
    // Journalled before the lock is taken; the list itself is guarded because renders on several
    // threads may add messages.
    m_journal.message("user." + message.source, message.text);
    std::lock_guard lock(m_mutex);
    m_messages.push_back(std::move(message));
}

char* EffectHost::returnMessageBuffer()
{
    // Null outside a command on this thread, so hsSprintf then falls back to its fixed bound.
    return t_command.out ? t_command.out->return_msg : nullptr;
}

void EffectHost::countAegp(const std::string& kind, int delta)
{
    // Counts per kind within the running command on this thread. Going below zero is reported at
    // once; a count left above zero is reported by afterCommand.
    int& live = t_command.aegpLive[kind];
    live += delta;
    if (live < 0)
        m_journal.violation("aegp.double_dispose", kind + " disposed more often than created");
}

void EffectHost::buildInData(PF_InData& in, EffectInstance& instance)
{
    in = PF_InData{};
    in.appl_id = m_options.applId;
    in.version_major = m_options.versionMajor;
    in.version_minor = m_options.versionMinor;
    // With nullBasicSuite set the effect gets no basic suite at all; otherwise it gets the
    // registry's table, which may itself be null.
    in.pica_basicP = m_options.nullBasicSuite ? nullptr : const_cast<SPBasicSuite*>(m_suites.table());
    in.effect_ref = &instance;
    in.sequence_data = instance.slot;
    in.global_data = m_globalData;
    // Times count comp frames: the time scale is the comp's rate, the total time the layer's duration.
    const Comp* comp = m_project.comps.empty() ? nullptr : m_project.comps.front().get();
    // Without a comp the rate is 24 and the layer lasts 2 seconds; a rate of 29.97 gives a time
    // scale of 30.
    const double fps = comp ? comp->fps : 24.0;
    in.time_step = 1;
    in.local_time_step = 1;
    in.time_scale = uint32_t(std::lround(fps));
    // A footage layer lasts as long as its footage, stretched; the comp's length does not enter.
    const Layer* layer = instance.layer;
    const FootageItem* footage = layer ? layer->source : nullptr;
    double layerSeconds = comp ? comp->durationSeconds : 2.0;
    if (footage && footage->durationSeconds > 0.0 && layer->stretchDen != 0)
        layerSeconds = footage->durationSeconds * layer->stretchNum / double(layer->stretchDen);
    in.total_time = int32_t(std::lround(layerSeconds * fps));
    // The layer's own area: its footage's size when known, else the comp's.
    const bool sized = footage && footage->width > 0 && footage->height > 0;
    // The extent is scaled by the downsample factor, so 1920 by 1080 at 1/2 gives 960 by 540. With
    // a zero denominator, or with neither a footage size nor a comp, it stays all zero.
    if ((sized || comp) && m_downsample.den != 0)
    {
        const int64_t width = sized ? footage->width : comp->width;
        const int64_t height = sized ? footage->height : comp->height;
        in.extent_hint = {0, 0, int32_t(width * m_downsample.num / m_downsample.den),
                          int32_t(height * m_downsample.num / m_downsample.den)};
    }
    in.downsample_x = m_downsample;
    in.downsample_y = m_downsample;
    in.inter = {hsAddParam, hsCheckoutParam, hsCheckinParam};
    in.utils = &s_utils;
}

void EffectHost::checkGuards(const EffectInstance& instance, const char* what)
{
    for (size_t i = 0; i < instance.params.size(); ++i)
    {
        const ParamSlot& slot = instance.params[i];
        const auto check = [&](const std::unique_ptr<char[]>& buffer, size_t length, const char* kind)
        {
            if (!buffer)
                return;
            // Reports the first changed guard byte of each buffer once and moves on; names and
            // labels alike are journalled as buffer.popup_guard.
            for (size_t g = 0; g < kGuardSize; ++g)
                if (uint8_t(buffer[length + 1 + g]) != kGuardByte)
                {
                    m_journal.violation("buffer.popup_guard", std::string(kind) + " buffer of parameter " +
                                                                  std::to_string(i) + " overrun in " + what);
                    return;
                }
        };
        check(slot.names, slot.namesLength, "names");
        check(slot.label, slot.labelLength, "label");
    }
}

HostWorld* EffectHost::worldOf(const PF_EffectWorld* world)
{
    // Only the world that a render on this thread is writing counts as known; any other world
    // gives null.
    HostWorld* output = t_command.renderOutput;
    return output && world == &output->world ? output : nullptr;
}

HostWorld* EffectHost::renderOutput()
{
    return t_command.renderOutput;
}

PF_Err EffectHost::renderSmart(EffectInstance& instance, int32_t frame, HostWorld& output)
{
    // Set before the pre-render so the checkout callbacks see the output, and cleared once both
    // commands are done; sendAt carries it into each command's fresh CommandState.
    t_command.renderOutput = &output;
    PF_PreRenderInput preInput{};
    preInput.output_request.rect = {0, 0, output.world.width, output.world.height};
    // The bit depth per channel follows the pixel size: 4 bytes per pixel gives 8, 8 gives 16 and
    // 16 gives 32.
    preInput.bitdepth = int16_t(output.bytesPerPixel() * 2);
    PF_PreRenderOutput preRender{};
    PF_PreRenderExtra preExtra{&preInput, &preRender, &s_preRenderCallbacks};
    PF_Err err = sendAt(PF_Cmd_SMART_PRE_RENDER, instance, &preExtra, frame, nullptr);
    // The pre-render output is kept even when the command failed; the smart render is sent only
    // after a successful pre-render.
    keepPreRender(preRender);
    if (err == PF_Err_NONE)
    {
        PF_SmartRenderInput input{};
        input.output_request = preInput.output_request;
        input.bitdepth = preInput.bitdepth;
        input.pre_render_data = preRender.pre_render_data;
        PF_SmartRenderExtra extra{&input, &s_smartRenderCallbacks};
        err = sendAt(PF_Cmd_SMART_RENDER, instance, &extra, frame, nullptr);
    }
    t_command.renderOutput = nullptr;
    return err;
}

void EffectHost::keepPreRender(const PF_PreRenderOutput& preRender)
{
    std::lock_guard lock(m_mutex);
    m_preRender = preRender;
}

std::vector<PF_Err> EffectHost::renderSmartFrames(EffectInstance& instance,
                                                  const std::vector<int32_t>& frames,
                                                  std::vector<HostWorld>& outputs, int threads)
{
    std::vector<PF_Err> results(frames.size(), PF_Err_NONE);
    // A count mismatch fails every frame without rendering any.
    if (outputs.size() != frames.size())
        return std::vector<PF_Err>(frames.size(), PF_Err_BAD_CALLBACK_PARAM);
    // Effects that did not declare threaded rendering are rendered on this thread alone.
    if ((m_outFlags2 & PF_OutFlag2_SUPPORTS_THREADED_RENDERING) == 0)
        threads = 1;
    // Frames are dealt round robin: with 5 frames on 2 threads, worker 0 renders frames 0, 2 and
    // 4, and worker 1 renders 1 and 3. Each worker writes only its own slots of results and
    // outputs.
    const auto renderFrom = [&](size_t first, size_t step)
    {
        for (size_t i = first; i < frames.size(); i += step)
            results[i] = renderSmart(instance, frames[i], outputs[i]);
    };
    // A thread count of zero or less also renders on the calling thread.
    if (threads <= 1)
    {
        renderFrom(0, 1);
        return results;
    }
    // Each worker has its own thread_local CommandState, so the checkouts and render outputs of
    // parallel frames do not mix.
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(renderFrom, size_t(t), size_t(threads));
    for (std::thread& worker : workers)
        worker.join();
    return results;
}

PF_Err EffectHost::gpuDeviceSetup(uint32_t whatGpu)
{
    GpuContext* context = GpuContext::get();
    // OpenCL needs a GpuContext, and without one the command is not sent. CUDA instead opens its
    // device with the module's folder before the command.
    if (!context && whatGpu == PF_GPU_Framework_OPENCL)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (whatGpu == PF_GPU_Framework_CUDA && m_module)
        CudaDevice::get(m_module->path().parent_path());
    m_gpuWhat = whatGpu;
    PF_GPUDeviceSetupInput input{whatGpu, 0};
    PF_GPUDeviceSetupOutput output{nullptr};
    PF_GPUDeviceSetupExtra extra{&input, &output};
    const PF_Err err = send(PF_Cmd_GPU_DEVICE_SETUP, *m_global, &extra);
    // Marked as set up even when the command failed, so gpuDeviceSetdown still sends the matching
    // set-down.
    m_gpuSetUp = true;
    m_gpuData = output.gpu_data;
    // GPU renders are used only after a successful set-up whose out flags include GPU_RENDER_F32;
    // sendAt stored those flags in m_out just before.
    m_gpuReady = err == PF_Err_NONE && (m_out.out_flags2 & PF_OutFlag2_SUPPORTS_GPU_RENDER_F32) != 0;
    return err;
}

PF_Err EffectHost::gpuDeviceSetdown()
{
    // Does nothing unless a set-up was sent. Afterwards m_gpuReady is false, so renderSmartGpu
    // takes the CPU path.
    if (!m_gpuSetUp)
        return PF_Err_NONE;
    PF_GPUDeviceSetdownInput input{m_gpuData, m_gpuWhat, 0};
    PF_GPUDeviceSetdownExtra extra{&input};
    const PF_Err err = send(PF_Cmd_GPU_DEVICE_SETDOWN, *m_global, &extra);
    m_gpuSetUp = false;
    m_gpuReady = false;
    m_gpuData = nullptr;
    return err;
}

PF_Err EffectHost::renderSmartGpu(EffectInstance& instance, int32_t frame, HostWorld& output)
{
    t_command.renderOutput = &output;
    PF_PreRenderInput preInput{};
    preInput.output_request.rect = {0, 0, output.world.width, output.world.height};
    preInput.bitdepth = 32;
    // what_gpu is 0 when the device set-up did not leave the host GPU-ready.
    preInput.what_gpu = m_gpuReady ? m_gpuWhat : 0;
    preInput.gpu_data = m_gpuData;
    PF_PreRenderOutput preRender{};
    PF_PreRenderExtra preExtra{&preInput, &preRender, &s_preRenderCallbacks};
    PF_Err err = sendAt(PF_Cmd_SMART_PRE_RENDER, instance, &preExtra, frame, nullptr);
    keepPreRender(preRender);
    // The GPU command is sent only when the host is GPU-ready and the pre-render set
    // GPU_RENDER_POSSIBLE; otherwise a successful pre-render is followed by a CPU smart render.
    const bool onGpu = m_gpuReady && (preRender.flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE) != 0;
    if (err == PF_Err_NONE && !onGpu)
    {
        // The CPU command gets a CPU world; its float ARGB pixels are handed back in the GPU world's order.
        HostWorld cpu(output.world.width, output.world.height, PF_PixelFormat_ARGB128);
        t_command.renderOutput = nullptr;
        err = renderSmart(instance, frame, cpu);
        // The copy runs even if the CPU render failed, and it writes the GPU world's CPU buffer
        // directly, so no read-back follows on this path. Alpha, channel 0, lands in bytes 12 to
        // 15 of each 16-byte pixel.
        for (int32_t y = 0; y < output.world.height; ++y)
            for (int32_t x = 0; x < output.world.width; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    const float v = cpu.channel(x, y, c);
                    std::memcpy(output.buffer.data() + size_t(y) * size_t(output.world.rowbytes) +
                                    size_t(x) * 16 + size_t(4 * (3 - c)),
                                &v, sizeof(v));
                }
        return err;
    }
    if (err == PF_Err_NONE)
    {
        PF_SmartRenderInput input{};
        input.output_request = preInput.output_request;
        input.bitdepth = preInput.bitdepth;
        input.pre_render_data = preRender.pre_render_data;
        input.what_gpu = m_gpuWhat;
        input.gpu_data = m_gpuData;
        PF_SmartRenderExtra extra{&input, &s_smartRenderCallbacks};
        err = sendAt(PF_Cmd_SMART_RENDER_GPU, instance, &extra, frame, nullptr);
    }
    // The read-back runs whether or not the render succeeded, and it fills the CPU buffer that
    // channel() reads.
    if (output.gpuMemory && !output.readBack())
        m_journal.violation("gpu.read_back", "the GPU world could not be read back");
    t_command.renderOutput = nullptr;
    return err;
}

PF_Err EffectHost::renderLegacy(EffectInstance& instance, int32_t frame, HostWorld& output)
{
    t_command.renderOutput = &output;
    // FRAME_SETDOWN is sent even when set-up or render failed, and the first error wins over the
    // set-down's.
    PF_Err err = sendAt(PF_Cmd_FRAME_SETUP, instance, nullptr, frame, &output.world);
    if (err == PF_Err_NONE)
        err = sendAt(PF_Cmd_RENDER, instance, nullptr, frame, &output.world);
    const PF_Err setdown = sendAt(PF_Cmd_FRAME_SETDOWN, instance, nullptr, frame, &output.world);
    t_command.renderOutput = nullptr;
    return err != PF_Err_NONE ? err : setdown;
}

PF_Err EffectHost::send(PF_Cmd cmd, EffectInstance& instance, void* extra)
{
    return sendAt(cmd, instance, extra, 0, nullptr);
}

PF_Err EffectHost::sendAt(PF_Cmd cmd, EffectInstance& instance, void* extra, int32_t frame,
                          PF_LayerDef* output)
{
    // Nothing can be sent before load has found an entry point.
    if (!m_main)
        return PF_Err_BAD_CALLBACK_PARAM;
    // No host sends a command with parameters to an effect whose parameter set-up failed: it takes the effect
    // off the layer instead.
    if (carriesParams(cmd) && instance.params.size() != kEffectParamCount)
    {
        m_journal.note("param.setup_incomplete",
                       std::string(commandName(cmd)) + " not sent: the effect's parameter set-up failed");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    PF_InData in;
    buildInData(in, instance);
    in.current_time = frame;
    PF_OutData out{};
    out.sequence_data = instance.slot;
    out.global_data = m_globalData;
    // Render commands are counted while they run, so overlapping ones can be caught.
    const bool render = commandThread(cmd) == EntryThread::AnyHost;
    // The outer command's state is set aside and a fresh one is used, so a nested command keeps
    // its own checkouts and AEGP counts; only the render output carries over. The outer state
    // comes back after afterCommand has checked the inner one.
    CommandState outer = std::move(t_command);
    t_command = CommandState{};
    t_command.out = &out;
    t_command.renderOutput = outer.renderOutput;
    // The effect gets copies of the stored definitions. Its edits reach the store only through
    // takeValue, for changed values after USER_CHANGED_PARAM or UPDATE_PARAMS_UI.
    std::array<PF_ParamDef, kEffectParamCount> copies{};
    std::array<PF_ParamDef*, kEffectParamCount> pointers{};
    const bool withParams = carriesParams(cmd) && instance.params.size() == kEffectParamCount;
    if (withParams)
        for (size_t i = 0; i < kEffectParamCount; ++i)
        {
            copies[i] = instance.params[i].def;
            pointers[i] = &copies[i];
        }
    // Kept so afterCommand can tell whether the effect replaced its sequence data.
    const PF_Handle slotBefore = instance.slot;
    m_journal.call("call.EffectMain", commandName(cmd));
    m_threads.check(std::string("EffectMain ") + commandName(cmd), commandThread(cmd));
    if (render)
    {
        // Counts the renders now inside EffectMain across threads; a second one before threaded
        // rendering was declared is a violation.
        const int atOnce = ++m_rendersAtOnce;
        if (atOnce > 1 && (m_outFlags2 & PF_OutFlag2_SUPPORTS_THREADED_RENDERING) == 0)
            m_journal.violation("thread.render_overlap", std::string(commandName(cmd)) +
                                                             " overlaps another render before threaded "
                                                             "rendering was declared");
    }
    // The guarded heap brackets the call, and endCall gets the command's name for its report.
    m_heap.beginCall();
    PF_Err result = PF_Err_NONE;
    try
    {
        // The watchdog scope and PluginCallScope both end with the try block, before the heap's
        // endCall runs.
        std::optional<Watchdog::Scope> watch;
        if (m_watchdog)
            watch.emplace(*m_watchdog, std::string("EffectMain ") + commandName(cmd));
        PluginCallScope scope(m_moduleName);
        result = m_main(cmd, &in, &out, withParams ? pointers.data() : nullptr, output, extra);
    }
    catch (...)
    {
        // The exception is journalled and turned into INTERNAL_STRUCT_DAMAGED, and the checks
        // after the call still run.
        m_journal.violation("entry.exception",
                            std::string("exception escaped EffectMain on ") + commandName(cmd));
        result = PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    m_heap.endCall(std::string("EffectMain ") + commandName(cmd));
    if (render)
        --m_rendersAtOnce;
    afterCommand(cmd, instance, slotBefore, result, out, withParams ? &copies : nullptr);
    t_command = std::move(outer);
    std::lock_guard lock(m_mutex);
    // m_out holds the last command's out_data from whichever thread ran it; gpuDeviceSetup reads
    // its out_flags2.
    m_out = out;
    return result;
}

void EffectHost::afterCommand(PF_Cmd cmd, EffectInstance& instance, PF_Handle slotBefore, PF_Err result,
                              const PF_OutData& out, std::array<PF_ParamDef, kEffectParamCount>* copies)
{
    const std::string name = commandName(cmd);
    // The return message must end within its buffer; a non-empty one is recorded along with
    // whether the effect asked for it to be shown.
    if (std::memchr(out.return_msg, 0, sizeof(out.return_msg)) == nullptr)
        m_journal.violation("buffer.return_msg", "return message without its zero after " + name);
    else if (out.return_msg[0] != '\0')
        recordMessage(
            {out.return_msg, (out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) != 0, "return_msg"});
    for (const auto& [kind, live] : t_command.aegpLive)
        if (live > 0)
            m_journal.violation("aegp.leak", std::to_string(live) + " " + kind + " left after " + name);
    if (t_command.checkouts != 0)
        m_journal.violation("param.checkout_balance",
                            std::to_string(t_command.checkouts) + " checkouts not checked in after " + name);
    checkGuards(instance, name.c_str());
    // After these two commands, only values the effect marked CHANGED_VALUE flow back into the
    // stored parameters.
    if (copies && (cmd == PF_Cmd_USER_CHANGED_PARAM || cmd == PF_Cmd_UPDATE_PARAMS_UI))
        for (size_t i = 0; i < kEffectParamCount; ++i)
            if (((*copies)[i].uu_change_flags & PF_ChangeFlag_CHANGED_VALUE) != 0)
                takeValue(instance.params[i].def, (*copies)[i]);

    switch (cmd)
    {
    case PF_Cmd_GLOBAL_SETUP:
        // Flags and global data are stored whatever the result. They are compared with the PiPL's
        // eGLO and eGL2 values only after success, and a difference is only a note.
        m_outFlags = out.out_flags;
        m_outFlags2 = out.out_flags2;
        m_globalData = out.global_data;
        if (result == PF_Err_NONE)
        {
            const auto* glo = host::pipl::find(m_pipl, host::fourCC("eGLO"));
            const auto* gl2 = host::pipl::find(m_pipl, host::fourCC("eGL2"));
            if ((glo && host::pipl::u32Value(*glo) != m_outFlags) ||
                (gl2 && host::pipl::u32Value(*gl2) != m_outFlags2))
                m_journal.note("global.flags_differ", "out flags differ from the PiPL's");
        }
        break;
    case PF_Cmd_GLOBAL_SETDOWN:
        m_globalData = nullptr;
        break;
    case PF_Cmd_PARAMS_SETUP:
        // On success num_params must equal the number of parameters added, the input layer
        // included.
        if (result == PF_Err_NONE && out.num_params != int32_t(instance.params.size()))
            m_journal.violation("param.num_params", "num_params " + std::to_string(out.num_params) + " for " +
                                                        std::to_string(instance.params.size()) +
                                                        " parameters");
        break;
    case PF_Cmd_SEQUENCE_SETUP:
    case PF_Cmd_SEQUENCE_RESETUP:
        // When the effect gave back a new handle while the old one still lives, the host disposes
        // of the old one itself.
        if (slotBefore && slotBefore != out.sequence_data && m_heap.isLiveHandle(slotBefore))
        {
            m_journal.note("slot.project_copy",
                           "the handle given in is still alive: the host disposes of it");
            m_heap.disposeHandle(slotBefore);
        }
        instance.slot = out.sequence_data;
        break;
    case PF_Cmd_SEQUENCE_FLATTEN:
        // After flattening, the old unflat handle must be gone; one left alive is reported but not
        // disposed of.
        if (slotBefore && slotBefore != out.sequence_data && m_heap.isLiveHandle(slotBefore))
            m_journal.violation("slot.unflat_kept", "SEQUENCE_FLATTEN left the unflat handle alive");
        instance.slot = out.sequence_data;
        break;
    case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA:
        m_flatBytes.clear();
        // A new handle is the flat copy: its bytes are kept in m_flatBytes and the handle is
        // disposed of. The slot itself must stay alive, and it remains the instance's slot.
        if (out.sequence_data && out.sequence_data != slotBefore)
        {
            if (const auto size = m_heap.handleSize(out.sequence_data))
            {
                const auto* bytes = static_cast<const uint8_t*>(*out.sequence_data);
                m_flatBytes.assign(bytes, bytes + *size);
            }
            m_heap.disposeHandle(out.sequence_data);
        }
        if (slotBefore && !m_heap.isLiveHandle(slotBefore))
            m_journal.violation("slot.disposed", "GET_FLATTENED_SEQUENCE_DATA disposed of the slot");
        break;
    case PF_Cmd_SEQUENCE_SETDOWN:
        // A slot still alive after set-down is reported and disposed of; either way the instance
        // has no slot afterwards.
        if (slotBefore && m_heap.isLiveHandle(slotBefore))
        {
            m_journal.violation("slot.not_disposed", "SEQUENCE_SETDOWN left the slot alive");
            m_heap.disposeHandle(slotBefore);
        }
        instance.slot = nullptr;
        break;
    default:
        // Any other command must leave sequence_data as it was; a change is reported, and the
        // instance keeps its old slot.
        if (out.sequence_data != slotBefore)
            m_journal.violation("slot.changed", name + " changed out_data->sequence_data");
        break;
    }
}

void EffectHost::setParamValue(EffectInstance& instance, int32_t index, double value)
{
    // at() throws for an index out of range. Popup and checkbox take the value truncated toward
    // zero, so 2.9 sets 2; other types ignore it, though the set is still journalled.
    PF_ParamDef& def = instance.params.at(size_t(index)).def;
    switch (def.param_type)
    {
    case PF_Param_POPUP:
        def.u.pd.value = int32_t(value);
        break;
    case PF_Param_CHECKBOX:
        def.u.bd.value = int32_t(value);
        break;
    case PF_Param_FLOAT_SLIDER:
        def.u.fs_d.value = value;
        break;
    default:
        break;
    }
    m_journal.call("host.set_param", std::to_string(index) + " = " + number(value));
}

double EffectHost::paramValue(const EffectInstance& instance, int32_t index) const
{
    // Types that carry no value read as 0.
    const PF_ParamDef& def = instance.params.at(size_t(index)).def;
    switch (def.param_type)
    {
    case PF_Param_POPUP:
        return def.u.pd.value;
    case PF_Param_CHECKBOX:
        return def.u.bd.value;
    case PF_Param_FLOAT_SLIDER:
        return def.u.fs_d.value;
    default:
        return 0.0;
    }
}

bool EffectHost::paramHidden(const EffectInstance& instance, int32_t index) const
{
    const ParamSlot& slot = instance.params.at(size_t(index));
    // After Effects keeps the hidden state in dynamicFlags; other hosts use the definition's
    // invisible ui flag, which the effect gets in its parameter copies.
    return isAfterEffects() ? (slot.dynamicFlags & 2) != 0 : (slot.def.ui_flags & PF_PUI_INVISIBLE) != 0;
}

void EffectHost::setParamHidden(EffectInstance& instance, int32_t index, bool hidden)
{
    ParamSlot& slot = instance.params.at(size_t(index));
    if (isAfterEffects())
        slot.dynamicFlags = hidden ? (slot.dynamicFlags | 2) : (slot.dynamicFlags & ~2u);
    else
        slot.def.ui_flags =
            hidden ? (slot.def.ui_flags | PF_PUI_INVISIBLE) : (slot.def.ui_flags & ~PF_PUI_INVISIBLE);
}

std::vector<std::string> EffectHost::describeParams(const EffectInstance& instance) const
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < instance.params.size(); ++i)
    {
        const PF_ParamDef& d = instance.params[i].def;
        // Example line: 1 id=3 checkbox value=1 default=0 name="Invert" ui=0x0 flags=0x0.
        std::string line = std::to_string(i) + " id=" + std::to_string(d.uu_id) + " ";
        switch (d.param_type)
        {
        case PF_Param_LAYER:
            line += "layer";
            break;
        case PF_Param_POPUP:
            line += "popup value=" + std::to_string(d.u.pd.value) +
                    " choices=" + std::to_string(d.u.pd.num_choices) +
                    " default=" + std::to_string(d.u.pd.dephault) + " names=\"" +
                    describeNames(d.u.pd.u_names) + "\"";
            break;
        case PF_Param_CHECKBOX:
            line += "checkbox value=" + std::to_string(d.u.bd.value) +
                    " default=" + std::to_string(d.u.bd.dephault);
            break;
        case PF_Param_FLOAT_SLIDER:
            line += "slider value=" + number(d.u.fs_d.value) + " range=" + number(d.u.fs_d.valid_min) + ".." +
                    number(d.u.fs_d.valid_max) + " slider=" + number(d.u.fs_d.slider_min) + ".." +
                    number(d.u.fs_d.slider_max) + " default=" + number(d.u.fs_d.dephault) +
                    " precision=" + std::to_string(d.u.fs_d.precision) +
                    " tolerance=" + number(d.u.fs_d.curve_tolerance);
            break;
        case PF_Param_GROUP_START:
            line += "group-start";
            break;
        case PF_Param_GROUP_END:
            line += "group-end";
            break;
        case PF_Param_BUTTON:
            line +=
                std::string("button label=\"") + (d.u.button_d.u_label ? d.u.button_d.u_label : "") + "\"";
            break;
        default:
            line += "type " + std::to_string(d.param_type);
            break;
        }
        // Index 0, the input layer, gets no name, flags or hidden part.
        if (i > 0)
            line += " name=\"" + std::string(d.name) + "\" ui=" + hex(d.ui_flags) + " flags=" + hex(d.flags) +
                    (paramHidden(instance, int32_t(i)) ? " hidden" : "");
        lines.push_back(line);
    }
    return lines;
}
} // namespace hostsim
