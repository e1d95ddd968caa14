// The Premiere Pro source-settings effect: its registration, PiPL and handlers (the shared entry points serve
// it).
#include "EffectEntry.h"
#include "SourceSettingsHandlers.h"

// The first group gives the log tag and file, the plug-in kind and this effect's handlers: host
// check, importer answer and params-to-prefs translation, with null for handlers it does not have.
// The second group gives the display name, match name and the two flag sets.
constexpr EffectModule kEffectModule{
    {"(Source Settings) PF_Cmd_SEQUENCE_RESETUP", L"Corvanta_Source_Settings.log", PluginKind::SourceSettings,
     acceptSourceSettingsHost, checkSourceSettingsImporterAnswer, nullptr, nullptr, nullptr, nullptr, nullptr,
     TranslateParamsToPrefs},
    {"Corvanta Source Settings", "ADBE_BRAW_Source_Settings",
     PF_OutFlag_NON_PARAM_VARY | PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING | PF_OutFlag_I_DO_DIALOG |
         PF_OutFlag_I_AM_OBSOLETE,
     PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG | PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA}};
// Pins the combined flag words, so any change to the chosen flags or their values fails the build.
static_assert(kEffectModule.registration.outFlags == 0x00200034 &&
              kEffectModule.registration.outFlags2 == 0x00800008);

// gnu::used keeps the compile-time-built PiPL in the .pipl section even though no code refers to
// it.
[[gnu::section(".pipl"), gnu::used]] constexpr auto kPipl =
    buildEffectPipl<effectPiplSize(kEffectModule.registration)>(kEffectModule.registration);
