#pragma once
// The text behind the last failure the stand-in reported, for tests and logs: an HRESULT alone
// cannot say which frame of which clip was damaged.
#include <string>

namespace corvanta::braw
{
void setLastError(const std::string& text);
std::string lastError();
} // namespace corvanta::braw
