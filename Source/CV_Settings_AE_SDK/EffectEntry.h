#pragma once
// What sets one settings effect's module apart from the other's. Each module defines `kEffectModule` once;
// EffectEntry.cpp, compiled into every module, exports the entry points a host calls and serves them from it.
#include "EffectFramework.h"
#include "EffectPiPL.h"

struct EffectModule
{
    EffectHandlers handlers;
    EffectRegistration registration;
};

extern const EffectModule kEffectModule;
