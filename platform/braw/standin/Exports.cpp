// The entry points of BlackmagicRawAPI.dll: the factory, and the hooks tests read.
#include "braw/BlackmagicRawAPI.h"
#include "braw/StandInHooks.h"
#include "braw/standin/CallHooks.h"
#include "braw/standin/Codec.h"
#include "braw/standin/LastError.h"
#include "braw/standin/LiveObjects.h"
#include "braw/standin/Violations.h"

#include <cstring>
#include <string_view>

// extern "C" keeps the names unmangled so tests can look them up by name, and default visibility
// exports them even when the library hides its other symbols.
#define CORVANTA_EXPORT extern "C" __attribute__((visibility("default")))

// A failure while constructing returns null instead of letting an exception cross the C boundary.
CORVANTA_EXPORT IBlackmagicRawFactory* CreateBlackmagicRawFactoryInstance()
{
    try
    {
        return new corvanta::braw::Factory();
    }
    catch (...)
    {
        return nullptr;
    }
}

// Returns the live count for one object kind, or the total over all kinds for "all", and -1 for
// any other name. A null kind is treated as empty and so also gives -1.
CORVANTA_EXPORT int64_t CorvantaBrawLiveObjects(const char* kind)
{
    using corvanta::braw::ObjectKind;
    constexpr std::pair<std::string_view, ObjectKind> kinds[] = {
        {"codec", ObjectKind::Codec},       {"clip", ObjectKind::Clip},
        {"frame", ObjectKind::Frame},       {"job", ObjectKind::Job},
        {"image", ObjectKind::Image},       {"attributes", ObjectKind::Attributes},
        {"iterator", ObjectKind::Iterator}, {"device", ObjectKind::Device}};
    const std::string_view wanted = kind != nullptr ? kind : "";
    if (wanted == "all")
    {
        return corvanta::braw::liveObjectTotal();
    }
    for (const auto& [name, value] : kinds)
    {
        if (name == wanted)
        {
            return corvanta::braw::liveObjectCounter(value).load();
        }
    }
    return -1;
}

namespace
{
// Copies as much as fits and ends with a NUL whenever there is room for one, so size 4 and "error"
// give "err". A null buffer or zero size copies nothing.
void copyText(const std::string& text, char* buffer, size_t size)
{
    if (buffer != nullptr && size > 0)
    {
        const size_t copied = std::min(size - 1, text.size());
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
}
} // namespace

CORVANTA_EXPORT size_t CorvantaBrawLastError(char* buffer, size_t size)
{
    const std::string text = corvanta::braw::lastError();
    copyText(text, buffer, size);
    // Returns the full length, not the copied length, so a caller can tell the text was cut and
    // retry with length + 1 bytes.
    return text.size();
}

CORVANTA_EXPORT int64_t CorvantaBrawViolations(char* buffer, size_t size)
{
    copyText(corvanta::braw::lastViolation(), buffer, size);
    // The count comes back whether or not a buffer is given, so passing null just reads it.
    return corvanta::braw::violationCount();
}

CORVANTA_EXPORT void CorvantaBrawOnClipCall(const char* call, void (*hook)(void* context), void* context)
{
    try
    {
        corvanta::braw::armClipCallHook(call != nullptr ? call : "", hook, context);
    }
    catch (...)
    {
        // If arming throws, an empty call with a null hook is armed instead, and no exception
        // leaves the C boundary.
        corvanta::braw::armClipCallHook("", nullptr, nullptr);
    }
}
