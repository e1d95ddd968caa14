#pragma once
// The clip's switches that make chosen calls fail, so every error path of the engine can be reached.
#include "braw/clip/ClipDescription.h"

#include <string_view>
#include <vector>

namespace corvanta::braw
{
class FailureSwitches
{
public:
    FailureSwitches() = default;
    explicit FailureSwitches(std::vector<FailureSwitch> switches) : m_switches(std::move(switches)) {}

    // True when call is switched to fail, for every frame or for this one.
    bool fails(std::string_view call, int64_t frame = -1) const
    {
        for (const FailureSwitch& s : m_switches)
        {
            if (s.call == call && (s.frame == -1 || s.frame == frame))
            {
                return true;
            }
        }
        return false;
    }

private:
    std::vector<FailureSwitch> m_switches;
};

} // namespace corvanta::braw
