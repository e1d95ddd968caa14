#pragma once
// Clip or frame metadata as ordered {key, value} texts, in the order the SDK yields them.
#include <string>
#include <utility>
#include <vector>

using ClipMetadata = std::vector<std::pair<std::wstring, std::wstring>>;
