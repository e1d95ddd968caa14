#pragma once
// What a test or a command does with a settings effect in a simulated host, whichever host it is: After
// Effects (EffectProcess) or Premiere Pro with the importer beside the effect (PremiereProcess).
#include "host/effect/effect_api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hostsim
{
struct EffectInstance;

class EffectSession
{
public:
    virtual ~EffectSession() = default;

    // Loads the effect (and what the host needs beside it); false with the reason in `error()`.
    virtual bool load() = 0;
    virtual const std::string& error() const = 0;
    virtual PF_Err globalSetup() = 0;
    // Applies the effect to the clip: PARAMS_SETUP and SEQUENCE_SETUP.
    virtual PF_Err apply() = 0;
    // The user sets a parameter, and the host sends what it sends after such a change.
    virtual PF_Err edit(int32_t index, double value) = 0;
    // The instance's settings as the host stores them in a project.
    virtual PF_Err save(std::vector<uint8_t>& flat) = 0;
    // The instance rebuilt from stored settings, as when a project opens.
    virtual PF_Err reopen(const std::vector<uint8_t>& flat) = 0;
    virtual PF_Err translateToPrefs() = 0;
    // Ends the run and returns the violations found, empty when the plug-in behaved.
    virtual std::string finish() = 0;
    virtual EffectInstance* instance() = 0;
};
} // namespace hostsim
