#pragma once
// Misuses of the SDK that the real library does not forgive (it may crash or lose jobs) but the stand-in
// survives: each is counted with its text, so tests of the engine can see them instead of passing.
#include <cstdint>
#include <string>

namespace corvanta::braw
{
void recordViolation(const std::string& text);
int64_t violationCount();
std::string lastViolation();
} // namespace corvanta::braw
