#pragma once
// Test hooks exported by the RAW SDK stand-in besides its factory entry. Tests find them with dlsym.
#include <cstddef>
#include <cstdint>

// Live objects of one kind: "codec", "clip", "frame", "job", "image", "attributes", "iterator",
// "device", or "all"; -1 for an unknown kind.
constexpr const char* kBrawLiveObjectsName = "CorvantaBrawLiveObjects";
using CorvantaBrawLiveObjectsFn = int64_t (*)(const char* kind);

// Copies the text of the last failure (zero-terminated, cut to size) and returns its full length.
constexpr const char* kBrawLastErrorName = "CorvantaBrawLastError";
using CorvantaBrawLastErrorFn = size_t (*)(char* buffer, size_t size);

// Misuses the real library would not survive, such as releasing a codec whose jobs are still in flight:
// copies the text of the last one like CorvantaBrawLastError and returns how many happened in the process.
constexpr const char* kBrawViolationsName = "CorvantaBrawViolations";
using CorvantaBrawViolationsFn = int64_t (*)(char* buffer, size_t size);

// Runs hook(context) once, the next time any clip answers `call` (a call name of the failure switches, such
// as "QueryTimecodeInfo"), on the calling thread before the clip answers; a null hook disarms the armed one.
// Lets a test put another thread's work at an exact point of the engine's calls.
constexpr const char* kBrawOnClipCallName = "CorvantaBrawOnClipCall";
using CorvantaBrawOnClipCallFn = void (*)(const char* call, void (*hook)(void* context), void* context);
