#pragma once
// Replaces user files in one step, so a crash, a full disk or a refused write never leaves one half written.
#include "ResultStatus.h"

#include <string>
#include <string_view>

// Writes the bytes to a temporary file beside `path`, flushes it to disk and renames it over `path`.
// On any failure the temporary file is removed and `path` keeps whatever it held before.
[[nodiscard]] ResultStatus writeFileAtomically(const std::wstring& path, std::string_view bytes);

// The Windows text form: every line feed not already preceded by a carriage return becomes CR LF.
std::string toCrLfLineEnds(std::string_view text);
