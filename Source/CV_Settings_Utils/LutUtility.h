#pragma once
// The LUT member of sidecar files: its numbers, and the layout with one LUT entry (three numbers) per line
// that sidecar files are meant to have, which a JSON writer cannot produce.
#include "JsonText.h"
#include "ResultStatus.h"

#include <string>
#include <string_view>
#include <vector>

// Replaces `values` by the numbers of the pieces of `text` between white space (spaces, tabs and line breaks
// alike); a piece that does not start with a number is logged and skipped. Never fails.
ResultStatus fromLUTStringToFloatVector(std::wstring_view text, std::vector<double>& values);

// The sidecar text with the LUT member of its root object rewritten; every other byte is copied unchanged,
// but for a leading byte-order mark, which is read past and dropped. A LUT member without any number is left
// as it is. Refuses, saying why, a text that is no loadable JSON object, a LUT with a piece that is not a
// number or whose count of numbers is not a multiple of three, and a result larger than a JSON file may be.
[[nodiscard]] ResultStatus rewriteSidecarLutText(std::string_view sidecar, std::string& out);

// The same for a text that isLoadableJsonText accepted and whose root members are known; the result is not
// checked, so a caller can drop the input before it checks the output.
[[nodiscard]] ResultStatus rewriteLutMembers(std::string_view sidecar,
                                             const std::vector<JsonMemberSpan>& members, std::string& out);

// Rewrites the sidecar file in one step; on any failure the file keeps its bytes.
[[nodiscard]] ResultStatus updateSidecarWithGoodLUTSyntax(const std::wstring& path);
