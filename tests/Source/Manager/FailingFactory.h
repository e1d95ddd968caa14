#pragma once
// A RAW SDK factory that fails codec set-up at one chosen step, for the engine's error paths.
#include "braw/BlackmagicRawAPI.h"
#include "com/ComPtr.h"

namespace corvanta::test
{
enum class FailingStep
{
    CreateCodec,
    SetCallback,
    QueryConfiguration,
    SetDevice
};

// Everything before `step` works; the codec opens no clip.
com::ComPtr<IBlackmagicRawFactory> failingFactory(FailingStep step);
} // namespace corvanta::test
