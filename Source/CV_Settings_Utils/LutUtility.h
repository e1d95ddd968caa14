#pragma once
// The LUT member of sidecar files: its numbers, and the layout with one LUT entry (three numbers) per line
// that sidecar files are meant to have, which a JSON writer cannot produce.
#include "ResultStatus.h"

#include <string>
#include <string_view>
#include <vector>

// Replaces `values` by the numbers of the space-separated tokens of `text`; a token that is not a number is
// logged and skipped. Never fails.
ResultStatus fromLUTStringToFloatVector(std::wstring_view text, std::vector<double>& values);

// The sidecar text with every line that holds the LUT member rewritten; other lines are copied unchanged.
// A LUT member without any number is left as it is.
[[nodiscard]] ResultStatus rewriteSidecarLutText(std::string_view sidecar, std::string& out);

// Rewrites the sidecar file in one step; on any failure the file keeps its bytes.
[[nodiscard]] ResultStatus updateSidecarWithGoodLUTSyntax(const std::wstring& path);
