#pragma once
// What the loader holds in this process, for tests of plug-ins that a host loads and unloads.
#include <string>

// True when a loaded library's path contains `namePart`.
bool libraryLoaded(const std::string& namePart);
