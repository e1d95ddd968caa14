#pragma once
// Opens the preset manager window of one of the 20 preset slots.
#include "CommandArguments.h"

#include <optional>
#include <string>

int32_t command_presetManager(const ArgumentList& arguments);

// The slot an argument names, read as the standard text-to-integer conversion reads it (blanks and a sign
// first, then digits up to the first other character, so "3abc" is 3); none for a text without digits, a
// value beyond 32 bits or a slot outside 0 to 19.
std::optional<int> presetSlotIndex(const std::wstring& argument);
