#pragma once
// Which shared libraries the process has mapped right now: what a plug-in's load or unload left behind.
#include <string>

namespace corvanta::test
{
// Whether a library whose path contains `namePart` is mapped in this process.
bool libraryLoaded(const std::string& namePart);
} // namespace corvanta::test
