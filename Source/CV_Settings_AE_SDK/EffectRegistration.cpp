/*
 * Passes the host's registration callback the effect's name, match name, category and entry point
 * as C strings, along with its kind and API version.
 */
#include "EffectPiPL.h"

#include <string>

PF_Err registerEffect(const EffectRegistration& r, void* inPtr, PF_PluginDataCB cb)
{
    if (cb == nullptr)
        return PF_Err_BAD_CALLBACK_PARAM;
    const std::string name(r.name);
    const std::string matchName(r.matchName);
    const std::string category(kEffectCategory);
    const std::string entry(kEffectEntryPoint);
    return cb(inPtr, name.c_str(), matchName.c_str(), category.c_str(), entry.c_str(), kEffectKind,
              kEffectApiMajor, kEffectApiMinor, kRegistrationReserved);
}
