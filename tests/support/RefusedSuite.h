#pragma once
// A suite the simulated host refuses: the parameter of the tests that refuse, in turn, every suite an effect
// takes.
#include <cstdint>
#include <ostream>
#include <string>

namespace corvanta::test
{
struct RefusedSuite
{
    const char* name;
    int32_t version;
};

inline void PrintTo(const RefusedSuite& s, std::ostream* os)
{
    *os << s.name << " v" << s.version;
}

// The simulator's fault rule that refuses this suite.
inline std::string refusalFault(const RefusedSuite& s)
{
    return "suite.refuse,name=" + std::string(s.name) + ",version=" + std::to_string(s.version);
}
} // namespace corvanta::test
