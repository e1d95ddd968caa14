#pragma once
// A test's hook run at one chosen call of a clip, before the clip answers it: the hook puts another thread's
// work (a reload of the clip, say) at an exact point of the engine's calls, where timing alone would hit it
// only now and then.
#include <string>
#include <string_view>

namespace corvanta::braw
{
using ClipCallHook = void (*)(void* context);

// Arms `hook` for the next call named `call` of any clip; a null hook disarms the one armed.
void armClipCallHook(std::string call, ClipCallHook hook, void* context);
// Runs the hook armed for `call`, once, and disarms it.
void runClipCallHook(std::string_view call);
} // namespace corvanta::braw
