#include "LutUtility.h"

#include "AtomicFile.h"
#include "JsonFile.h"
#include "StringUtils.h"
#include "dnLogging.h"
#include "os/Text.h"

#include <charconv>

namespace
{
constexpr std::string_view kLutKey = "post_3dlut_sidecar_data";
// Continuation lines put their first number below the first number of the member's first line.
constexpr std::string_view kContinuationIndent = "                                ";
// Fixed-point numbers can be far longer than the text they came from; the rewrite stops before it could
// make a file that no reader would take.
constexpr size_t kMaxSidecarBytes = kMaxJsonFileBytes;

// The number at the start of a token, as "%lf" reads it: leading white space and a plus sign are allowed,
// and whatever follows the number is ignored.
bool parseLeadingNumber(std::wstring_view token, double& value)
{
    std::string text;
    for (const wchar_t c : token)
    {
        if (c <= 0 || c >= 0x80)
            break;
        text.push_back(static_cast<char>(c));
    }
    size_t start = text.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string::npos)
        return false;
    if (text[start] == '+' && start + 1 < text.size() && text[start + 1] != '-')
        ++start;
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
    return result.ec == std::errc();
}

std::string lutTriple(const std::vector<double>& values, size_t first)
{
    return doubleToString(values[first]) + " " + doubleToString(values[first + 1]) + " " +
           doubleToString(values[first + 2]);
}

// The text between the quotes of the member's value: after the first ":", from the first quote to the last.
std::string_view lutValueText(std::string_view line)
{
    const size_t colon = line.find(':');
    const std::string_view part = colon == std::string_view::npos ? line : line.substr(colon + 1);
    const size_t open = part.find('"');
    const size_t start = open == std::string_view::npos ? 0 : open + 1;
    const size_t close = part.rfind('"');
    const size_t end = close == std::string_view::npos || close < start ? part.size() : close;
    return part.substr(start, end - start);
}

ResultStatus rewriteLutLine(std::string_view line, std::string& out)
{
    const std::string_view tail = line.substr(line.size() > 10 ? line.size() - 10 : 0);
    const bool followedByMember = tail.find(',') != std::string_view::npos;
    const std::string_view valueText = lutValueText(line);
    if (!corvanta::text::isValidUtf8(valueText))
        return makeFailure(L"Impossible to update Sidecar LUT if Lut text is not valid UTF-8");
    std::vector<double> values;
    fromLUTStringToFloatVector(utf8ToWString(valueText), values);
    if (values.empty())
    {
        out.append(line).push_back('\n');
        return {};
    }
    if (values.size() % 3 != 0)
        return makeFailure(L"Impossible to update Sidecar LUT if Lut Vector length is not a multiple of 3");
    out.append("    \"").append(kLutKey).append("\": \"").append(lutTriple(values, 0));
    for (size_t i = 3; i < values.size() && out.size() <= kMaxSidecarBytes; i += 3)
        out.append("\n").append(kContinuationIndent).append(lutTriple(values, i));
    out.append(followedByMember ? "\",\n" : "\"\n");
    return {};
}
} // namespace

ResultStatus fromLUTStringToFloatVector(std::wstring_view text, std::vector<double>& values)
{
    values.clear();
    for (const std::wstring& token : splitString(text, L" "))
    {
        if (token.empty())
            continue;
        double value = 0.0;
        if (parseLeadingNumber(token, value))
            values.push_back(value);
        else
            DN_LOG(LogLevel::Err, "fromLUTStringToFloatVector", L"Error while parsing LUT on : " + token);
    }
    return {};
}

ResultStatus rewriteSidecarLutText(std::string_view sidecar, std::string& out)
{
    out.clear();
    while (!sidecar.empty())
    {
        // Lines end at a line feed; a carriage return before it stays part of the copied line.
        const size_t end = sidecar.find('\n');
        const std::string_view line = sidecar.substr(0, end);
        sidecar.remove_prefix(end == std::string_view::npos ? sidecar.size() : end + 1);
        if (line.find(kLutKey) == std::string_view::npos)
        {
            out.append(line).push_back('\n');
            continue;
        }
        const ResultStatus status = rewriteLutLine(line, out);
        if (status.failed)
            return status;
        if (out.size() > kMaxSidecarBytes)
            return makeFailure(L"Impossible to update Sidecar LUT : the rewritten sidecar would exceed " +
                               std::to_wstring(kMaxSidecarBytes) + L" bytes");
    }
    return {};
}

ResultStatus updateSidecarWithGoodLUTSyntax(const std::wstring& path)
{
    std::string sidecar;
    if (readFileText(path, sidecar) != kJsonSuccess)
        return makeFailure(L"removeInfiniteTagInMedia - Impossible to open stream");
    DN_LOG(LogLevel::Info, "updateSidecarWithGoodLUTSyntax", L"XML is now opened, let's process it");
    std::string rewritten;
    const ResultStatus status = rewriteSidecarLutText(sidecar, rewritten);
    if (status.failed)
        return status;
    const ResultStatus written = writeFileAtomically(path, rewritten);
    if (written.failed)
    {
        DN_LOG(LogLevel::Err, "updateSidecarWithGoodLUTSyntax",
               L"Impossible to open out XML Stream : " + std::wstring(written.message));
        return makeFailure(L"Impossible to open out XML Stream");
    }
    return {};
}
