// The importer host's C entry points: memory functions, the basic suite's tables and the trap slots. Each
// is a separate function so the calling module is found from its return address.
#include "ImporterSuites.h"

#include "ImporterHost.h"
#include "host/importer/importer_suites.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace hostsim
{
namespace
{
// Expanded inside a noinline function, `__builtin_return_address(0)` is the address that function
// returns to. It therefore names the module that called memNewPtr or memNewHandle, and the heap
// records that module as the block's owner.
#define HOSTSIM_CALLER callerModule(__builtin_return_address(0))

// Each suite function calls this first with its 1-based slot in its table. A value means "answer
// this and do nothing else"; nullopt means serve the call. After shutdown the call is journalled
// as a violation and then still served.
std::optional<int32_t> slotFault(const char* suite, int slot)
{
    ImporterHost* host = ImporterHost::current();
    // With no current host every suite answers -1 here. Callers may therefore use current()
    // without a null check once this returns nullopt.
    if (!host)
        return -1;
    if (host->isShutDown())
        host->journal().violation("suite.after_shutdown", std::string(suite) + " #" + std::to_string(slot));
    // A `slot` rule applies when both its suite name and its slot number match, e.g. `suite=<time
    // suite>,slot=1` for timeGetTicksPerSecond.
    const auto fired = host->faults().fire("slot", {{"suite", suite}, {"slot", std::to_string(slot)}});
    // `throw=1`: a host whose suite throws (the code, as an int) in place of answering it.
    if (fired && fired->param("throw") == "1")
        throw int(fired->code);
    // A fired rule with code 0 becomes -1, so a fault never turns into a success.
    if (fired)
        return int32_t(fired->code ? fired->code : -1);
    return std::nullopt;
}

// Answers every reserved slot. The slot is journalled as a violation and answered with -1.
int32_t trap(const char* suite)
{
    if (ImporterHost* host = ImporterHost::current())
        host->journal().violation("suite.trap", std::string(suite) + ": a reserved slot was called");
    return -1;
}

extern "C" int32_t trapString()
{
    return trap(host::kStringSuite);
}
extern "C" int32_t trapCache()
{
    return trap(host::kPPixCacheSuite);
}
extern "C" int32_t trapSettings()
{
    return trap(host::kAppSettingsSuite);
}
extern "C" int32_t trapAudio()
{
    return trap(host::kAudioSuite);
}

// Memory functions. The fault `mem.above,size=N` refuses every block above N bytes.
bool aboveLimit(ImporterHost& host, int32_t size)
{
    // Every `mem.above` rule is checked, so with several rules the smallest limit decides. With
    // `size=1024`, a request for 1025 bytes is refused and one for 1024 is served.
    for (const auto& rule : host.faults().rules("mem.above"))
        if (size > std::strtoll(rule.param("size").c_str(), nullptr, 10))
            return true;
    return false;
}

extern "C" __attribute__((noinline)) char* memNewPtr(int32_t size)
{
    ImporterHost* host = ImporterHost::current();
    // A negative size is refused before it can be converted to size_t. Without a host there is no
    // journal, so it is refused silently.
    if (!host || size < 0)
    {
        if (host)
            host->journal().violation("heap.bad_size", "newPtr(" + std::to_string(size) + ")");
        return nullptr;
    }
    // The fault is tested before the heap is asked, so a refused request allocates nothing.
    if (host->faults().fire("mem.newPtr") || aboveLimit(*host, size))
        return nullptr;
    return static_cast<char*>(host->heap().newPtr(size_t(size), HOSTSIM_CALLER));
}
extern "C" __attribute__((noinline)) int32_t memGetPtrSize(char* ptr)
{
    ImporterHost* host = ImporterHost::current();
    // An unknown pointer, or no host, reads as size 0.
    const auto size = host ? host->heap().ptrSize(ptr) : std::nullopt;
    return size ? int32_t(*size) : 0;
}
extern "C" __attribute__((noinline)) void memDisposePtr(char* ptr)
{
    if (ImporterHost* host = ImporterHost::current())
        host->heap().disposePtr(ptr);
}
extern "C" __attribute__((noinline)) char** memNewHandle(int32_t size)
{
    ImporterHost* host = ImporterHost::current();
    if (!host || size < 0)
    {
        if (host)
            host->journal().violation("heap.bad_size", "newHandle(" + std::to_string(size) + ")");
        return nullptr;
    }
    if (host->faults().fire("mem.newHandle") || aboveLimit(*host, size))
        return nullptr;
    // Poisoning needs `handle` non-null, because the heap may refuse.
    auto** handle = reinterpret_cast<char**>(host->heap().newHandle(size_t(size), HOSTSIM_CALLER));
    // `mem.poison,code=N`: new handles hold whatever an earlier owner left, here N in every 32-bit word, as a
    // host's heap does not clear them.
    if (const auto poison = host->faults().fire("mem.poison"); poison && handle)
        for (int32_t at = 0; at + 4 <= size; at += 4)
        {
            // Only whole 32-bit words are filled. A 10-byte handle gets words at offsets 0 and 4,
            // and bytes 8 and 9 keep what the heap gave. The code is narrowed to int32_t.
            const auto word = int32_t(poison->code);
            std::memcpy(*handle + at, &word, sizeof word);
        }
    return handle;
}
extern "C" __attribute__((noinline)) int32_t memGetHandleSize(char** handle)
{
    ImporterHost* host = ImporterHost::current();
    // As with pointers, a handle the heap does not know reports size 0.
    const auto size = host ? host->heap().handleSize(reinterpret_cast<void**>(handle)) : std::nullopt;
    return size ? int32_t(*size) : 0;
}
extern "C" __attribute__((noinline)) void memDisposeHandle(char** handle)
{
    if (ImporterHost* host = ImporterHost::current())
        host->heap().disposeHandle(reinterpret_cast<void**>(handle));
}
// `mem.lockHandle.meet,count=N`: the first N lockHandle calls after the fault is set wait for each other (at
// most ten seconds), so N host threads are inside the plug-in at the same step.
void meetAtLock(ImporterHost& host)
{
    // Each fire counts one call. With `count=3`, calls 1 and 2 poll until the rule's call count
    // reaches 3. Call 3 finds it already there and returns, and calls 4 onward return at once
    // below.
    const auto fired = host.faults().fire("mem.lockHandle.meet");
    if (!fired)
        return;
    const uint64_t count = std::strtoull(fired->param("count").c_str(), nullptr, 10);
    if (fired->calls > count)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waiters stop early if the rule is removed. After ten seconds the wait is journalled as a
    // violation and the lock goes ahead anyway.
    while (std::chrono::steady_clock::now() < deadline)
    {
        const auto rules = host.faults().rules("mem.lockHandle.meet");
        if (rules.empty() || rules.front().calls >= count)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    host.journal().violation("fault.meet_timeout",
                             "fewer than " + std::to_string(count) + " threads reached lockHandle");
}

extern "C" __attribute__((noinline)) void memLockHandle(char** handle)
{
    if (ImporterHost* host = ImporterHost::current())
    {
        // The meeting comes before the lock, so all N threads lock the handle after they have met.
        meetAtLock(*host);
        host->heap().lockHandle(reinterpret_cast<void**>(handle));
    }
}
extern "C" __attribute__((noinline)) void memUnlockHandle(char** handle)
{
    if (ImporterHost* host = ImporterHost::current())
        host->heap().unlockHandle(reinterpret_cast<void**>(handle));
}

extern "C" __attribute__((noinline)) SPBasicSuite* utilGetSPBasicSuite()
{
    ImporterHost* host = ImporterHost::current();
    // Under the `basic.null` fault the importer gets no basic suite, and so it cannot acquire any
    // of the suites registered below.
    if (!host || host->faults().has("basic.null"))
        return nullptr;
    // The registry keeps the table const, but the C signature returns a non-const pointer.
    return const_cast<SPBasicSuite*>(host->suites().table());
}

// "MediaCore StringSuite" 1
extern "C" __attribute__((noinline)) int32_t stringAllocateFromUTF16(const char16_t* text, PrSDKString* out)
{
    // Slot 4 is this function's position in the string suite table; slots 1 to 3 are traps.
    if (const auto fault = slotFault(host::kStringSuite, 4))
        return *fault;
    // slotFault returned nullopt, so a host exists here.
    ImporterHost* host = ImporterHost::current();
    if (!text || !out)
    {
        host->journal().violation("suite.bad_arguments", "AllocateFromUTF16 with a null text or output");
        return -1;
    }
    *out = host->allocateString(text);
    return 0;
}

// "Premiere Time Suite" 1
extern "C" __attribute__((noinline)) int32_t timeGetTicksPerSecond(int64_t* out)
{
    if (const auto fault = slotFault(host::kTimeSuite, 1))
        return *fault;
    if (!out)
        return -1;
    *out = ImporterHost::current()->options().ticksPerSecond;
    return 0;
}

// "MediaCore App Info Suite" 3
extern "C" __attribute__((noinline)) int32_t appInfoGetAppInfo(int32_t selector, void* out)
{
    if (const auto fault = slotFault(host::kAppInfoSuite, 1))
        return *fault;
    ImporterHost* host = ImporterHost::current();
    if (!out)
        return -1;
    // The four-character code is written as the four bytes of an int32_t. Any selector other than
    // the two below answers -1 and writes nothing.
    if (selector == host::kAppInfoFourCC)
    {
        const int32_t code = int32_t(host->options().appFourCC);
        std::memcpy(out, &code, sizeof code);
        return 0;
    }
    if (selector == host::kAppInfoVersion)
    {
        // The version is three int32_t values, so `out` must hold 12 bytes.
        std::memcpy(out, host->options().appVersion.data(), sizeof(int32_t) * 3);
        return 0;
    }
    return -1;
}

// "Premiere Error Suite" 3
std::u16string boundedText(ImporterHost& host, const char16_t* text, const char* what)
{
    // A null text yields an empty string without a violation. Otherwise at most kEventTextCapacity
    // characters are scanned, so an unterminated text is cut at the capacity instead of read on.
    if (!text)
        return {};
    for (size_t i = 0; i < host::kEventTextCapacity; ++i)
        if (text[i] == 0)
            return std::u16string(text, i);
    host.journal().violation("buffer.unterminated",
                             std::string("error event ") + what + " has no terminator");
    return std::u16string(text, host::kEventTextCapacity);
}

extern "C" __attribute__((noinline)) int32_t errorSetEventStringUnicode(int32_t type, char16_t* title,
                                                                        char16_t* text)
{
    if (const auto fault = slotFault(host::kErrorSuite, 1))
        return *fault;
    ImporterHost* host = ImporterHost::current();
    // The reporting thread is recorded by its system thread id, so events from importer threads
    // can be told apart from host-thread events.
    ErrorEvent event{int32_t(gettid()), type, boundedText(*host, title, "title"),
                     boundedText(*host, text, "text")};
    host->addEvent(std::move(event));
    return 0;
}

// "Premiere File Registration Suite" 1
extern "C" __attribute__((noinline)) int32_t
registerDependentFile(int32_t pluginID, const char16_t* description, const char* path,
                      const char* const* extensions, int32_t count, int32_t reserved)
{
    if (const auto fault = slotFault(host::kFileRegistrationSuite, 1))
        return *fault;
    ImporterHost* host = ImporterHost::current();
    RegisteredFile file;
    file.pluginID = pluginID;
    if (description)
        file.description = description;
    if (path)
        file.path = path;
    // A null extension array yields no extensions, and a null entry yields an empty string.
    for (int32_t i = 0; extensions && i < count; ++i)
        file.extensions.emplace_back(extensions[i] ? extensions[i] : "");
    // The checks below only journal violations. The registration is still stored and answered with
    // 0.
    if (pluginID != host->options().pluginID)
        host->journal().violation("registration.plugin_id",
                                  "registered with plug-in ID " + std::to_string(pluginID));
    if (!path || !std::filesystem::exists(path))
        host->journal().violation("registration.missing_file", file.path);
    if (reserved != 0 || count < 1)
        host->journal().violation("registration.bad_arguments", file.path);
    host->addRegistration(std::move(file));
    return 0;
}

// The frame cache serves the threads the host calls the importer on, never the importer's own.
void checkHostThread(const char* function)
{
    // The call is only journalled; the cache still serves it.
    if (!inPluginCall())
        ImporterHost::current()->journal().violation(
            "thread.not_host", std::string(function) + " called from a thread of the plug-in");
}

// "Premiere Audio Suite" 1: interleaved integer samples into planar floats.
template <int Bits>
int32_t convertAudio(const char* name, int slot, const void* interleaved, float** channels,
                     int32_t numChannels, int32_t frames)
{
    if (const auto fault = slotFault(host::kAudioSuite, slot))
        return *fault;
    ImporterHost* host = ImporterHost::current();
    // Every argument and every channel's capacity is checked before any sample is written, so a
    // refused call leaves all channels untouched.
    if (!interleaved || !channels || numChannels <= 0 || frames < 0)
    {
        host->journal().violation("audio.bad_arguments", name);
        return -1;
    }
    for (int32_t c = 0; c < numChannels; ++c)
    {
        // A channel buffer the host never handed out has no capacity and is refused like one too
        // short.
        const auto capacity = host->channelCapacity(channels[c]);
        if (!capacity || size_t(frames) > *capacity)
        {
            host->journal().violation("audio.past_buffer", std::string(name) + ": " + std::to_string(frames) +
                                                               " frames into channel " + std::to_string(c));
            return -1;
        }
    }
    const auto* bytes = static_cast<const uint8_t*>(interleaved);
    constexpr int width = Bits / 8;
    // Full scale maps to -1.0: a 16-bit sample of -32768 times 1/32768 gives -1.0. The largest
    // positive value stays just below 1.0.
    const float scale = 1.0f / float(int64_t(1) << (Bits - 1));
    for (int32_t f = 0; f < frames; ++f)
        for (int32_t c = 0; c < numChannels; ++c)
        {
            // Frame f, channel c starts at (f*numChannels+c)*width bytes. For 16-bit stereo, frame
            // 2 channel 1 starts at (2*2+1)*2 = 10.
            const uint8_t* s = bytes + (size_t(f) * size_t(numChannels) + size_t(c)) * width;
            int64_t v = 0;
            if constexpr (Bits == 8)
                v = int64_t(s[0]) - 128;
            else
            {
                uint64_t u = 0;
                for (int b = 0; b < width; ++b)
                    u |= uint64_t(s[b]) << (8 * b);
                // Bytes are read little-endian. Shifting the sample to the top of 64 bits and back
                // arithmetically extends its sign: 24-bit bytes 00 00 80 give 0x800000, which
                // becomes -8388608 and then -1.0.
                v = int64_t(u << (64 - Bits)) >> (64 - Bits);
            }
            channels[c][f] = float(v) * scale;
        }
    return 0;
}
extern "C" __attribute__((noinline)) int32_t audio8(const void* i, float** c, int32_t n, int32_t f)
{
    // Slots 5 to 8 are these functions' positions in the audio suite table; slots 1 to 4 are
    // traps.
    return convertAudio<8>("ConvertAndInterleave8", 5, i, c, n, f);
}
extern "C" __attribute__((noinline)) int32_t audio16(const void* i, float** c, int32_t n, int32_t f)
{
    return convertAudio<16>("ConvertAndInterleave16", 6, i, c, n, f);
}
extern "C" __attribute__((noinline)) int32_t audio24(const void* i, float** c, int32_t n, int32_t f)
{
    return convertAudio<24>("ConvertAndInterleave24", 7, i, c, n, f);
}
extern "C" __attribute__((noinline)) int32_t audio32(const void* i, float** c, int32_t n, int32_t f)
{
    return convertAudio<32>("ConvertAndInterleave32", 8, i, c, n, f);
}

// The frame suites, served by the host's frame store.
extern "C" __attribute__((noinline)) int32_t creatorCreatePPix(PPixHand* out, int32_t access,
                                                               uint32_t pixelFormat, const prRect* bounds)
{
    if (const auto fault = slotFault(host::kPPixCreatorSuite, 1))
    {
        // On a fault the output is cleared, so the importer cannot use a stale handle.
        if (out)
            *out = nullptr;
        return *fault;
    }
    return ImporterHost::current()->ppix().create(out, access, pixelFormat, bounds);
}
extern "C" __attribute__((noinline)) int32_t ppixDispose(PPixHand ppix)
{
    if (const auto fault = slotFault(host::kPPixSuite, 1))
        return *fault;
    return ImporterHost::current()->ppix().dispose(ppix);
}
extern "C" __attribute__((noinline)) int32_t ppixGetPixels(PPixHand ppix, int32_t access, char** out)
{
    ImporterHost* host = ImporterHost::current();
    // This fault applies only to read-write access and is tested before the slot fault. It answers
    // -1 with null pixels.
    if (access == host::kPPixAccessReadWrite && host->faults().fire("ppix.pixels_null"))
    {
        if (out)
            *out = nullptr;
        return -1;
    }
    if (const auto fault = slotFault(host::kPPixSuite, 2))
        return *fault;
    return host->ppix().pixels(ppix, access, out);
}
extern "C" __attribute__((noinline)) int32_t ppixGetBounds(PPixHand ppix, prRect* out)
{
    if (const auto fault = slotFault(host::kPPixSuite, 3))
        return *fault;
    return ImporterHost::current()->ppix().bounds(ppix, out);
}
extern "C" __attribute__((noinline)) int32_t ppixGetRowBytes(PPixHand ppix, int32_t* out)
{
    if (const auto fault = slotFault(host::kPPixSuite, 4))
        return *fault;
    return ImporterHost::current()->ppix().rowBytes(ppix, out);
}
extern "C" __attribute__((noinline)) int32_t ppixGetPixelFormat(PPixHand ppix, uint32_t* out)
{
    if (const auto fault = slotFault(host::kPPixSuite, 5))
        return *fault;
    return ImporterHost::current()->ppix().pixelFormat(ppix, out);
}
extern "C" __attribute__((noinline)) int32_t cacheAdd(int32_t importerID, int32_t stream, PPixHand ppix,
                                                      int32_t frame, const void* settings, int32_t length)
{
    if (const auto fault = slotFault(host::kPPixCacheSuite, 1))
        return *fault;
    checkHostThread("AddFrameToCache");
    return ImporterHost::current()->ppix().addToCache(importerID, stream, ppix, frame, settings, length);
}
extern "C" __attribute__((noinline)) int32_t cacheGet(int32_t importerID, int32_t stream, int32_t frame,
                                                      int32_t numFormats, const imFrameFormat* formats,
                                                      PPixHand* out, const void* settings, int32_t length)
{
    if (const auto fault = slotFault(host::kPPixCacheSuite, 2))
        return *fault;
    checkHostThread("GetFrameFromCache");
    return ImporterHost::current()->ppix().getFromCache(importerID, stream, frame, numFormats, formats, out,
                                                        settings, length);
}
extern "C" int32_t cacheFunction10()
{
    // The tenth cache slot is only journalled, and it reports success.
    if (ImporterHost* host = ImporterHost::current())
        host->journal().call("cache.function10", "");
    return 0;
}

// Aggregate initialization is positional, so each entry must sit at its field's place in the SDK
// record. A swapped entry would be called under the other function's signature.
const PrMemoryFuncs s_memFuncs{memNewPtr,        memGetPtrSize,    memDisposePtr, memNewHandle,
                               memGetHandleSize, memDisposeHandle, memLockHandle, memUnlockHandle};
const PrUtilFuncs s_utilFuncs{utilGetSPBasicSuite};
const PrSDKStringSuite s_string{trapString, trapString, trapString, stringAllocateFromUTF16};
const PrSDKPPixCreatorSuite s_creator{creatorCreatePPix};
const PrSDKPPixSuite s_ppix{ppixDispose, ppixGetPixels, ppixGetBounds, ppixGetRowBytes, ppixGetPixelFormat};
// Cache slots 3 to 9 are reserved traps; slot 10 is cacheFunction10.
const PrSDKPPixCacheSuite s_cache{cacheAdd,  cacheGet,  trapCache, trapCache, trapCache,
                                  trapCache, trapCache, trapCache, trapCache, cacheFunction10};
const PrSDKTimeSuite s_time{timeGetTicksPerSecond};
const PrSDKAppInfoSuite s_appInfo{appInfoGetAppInfo};
const PrSDKApplicationSettingsSuite s_settings{trapSettings, trapSettings, trapSettings, trapSettings};
const PrSDKErrorSuite3 s_error{errorSetEventStringUnicode};
const PrSDKAudioSuite s_audio{trapAudio, trapAudio, trapAudio, trapAudio, audio8, audio16, audio24, audio32};
const PrSDKFileRegistrationSuite s_registration{registerDependentFile};
} // namespace

// The tables are static, and each entry reaches whichever host is current. The same pointers
// therefore stay valid for the whole process.
const PrMemoryFuncs* importerMemoryFuncs()
{
    return &s_memFuncs;
}
const PrUtilFuncs* importerUtilFuncs()
{
    return &s_utilFuncs;
}

void registerImporterSuites(SuiteRegistry& registry)
{
    // Each table is registered under its name and version. utilGetSPBasicSuite hands the
    // registry's table to the importer, which acquires these suites through it.
    registry.add(host::kStringSuite, host::kStringSuiteVersion, &s_string);
    registry.add(host::kPPixCreatorSuite, host::kPPixCreatorSuiteVersion, &s_creator);
    registry.add(host::kPPixCacheSuite, host::kPPixCacheSuiteVersion, &s_cache);
    registry.add(host::kPPixSuite, host::kPPixSuiteVersion, &s_ppix);
    registry.add(host::kTimeSuite, host::kTimeSuiteVersion, &s_time);
    registry.add(host::kAppInfoSuite, host::kAppInfoSuiteVersion, &s_appInfo);
    registry.add(host::kAppSettingsSuite, host::kAppSettingsSuiteVersion, &s_settings);
    registry.add(host::kErrorSuite, host::kErrorSuiteVersion, &s_error);
    registry.add(host::kAudioSuite, host::kAudioSuiteVersion, &s_audio);
    registry.add(host::kFileRegistrationSuite, host::kFileRegistrationSuiteVersion, &s_registration);
}
} // namespace hostsim
