/*
 * Looks up effect parameters the way a user names them. findParam searches the instance's
 * parameters by registered name, preferring one the host reports as shown. parseParamValue turns
 * text into a value, trying popup entry names first and falling back to a number.
 */
#include "ParamLookup.h"

#include <cstdlib>
#include <string_view>

namespace hostsim
{
int32_t findParam(const EffectHost& host, const EffectInstance& instance, const std::string& name)
{
    int32_t found = -1;
    // Index 0 is never matched. A visible match returns at once; otherwise the first hidden match
    // is kept. Example: name at 3 (hidden) and 7 (shown) gives 7; both hidden gives 3.
    for (size_t i = 1; i < instance.params.size(); ++i)
        if (name == instance.params[i].def.name)
        {
            if (found < 0)
                found = int32_t(i);
            if (!host.paramHidden(instance, int32_t(i)))
                return int32_t(i);
        }
    return found;
}

bool parseParamValue(const PF_ParamDef& def, const std::string& text, double& value)
{
    if (def.param_type == PF_Param_POPUP && def.u.pd.u_names)
    {
        std::string_view names(def.u.pd.u_names);
        int entry = 1;
        while (true)
        {
            // Entries are split on '|' with trailing spaces trimmed. Example: in "Fast|Slow
            // |Best", "Slow" gives 2.
            const size_t bar = names.find('|');
            std::string_view item = names.substr(0, bar);
            while (!item.empty() && item.back() == ' ')
                item.remove_suffix(1);
            if (item == text)
            {
                value = entry;
                return true;
            }
            if (bar == std::string_view::npos)
                break;
            names = names.substr(bar + 1);
            ++entry;
        }
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The whole text must be consumed, and an empty text fails. "12abc" is rejected.
    return end && *end == '\0' && end != text.c_str();
}
} // namespace hostsim
