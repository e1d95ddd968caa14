#include "LutUtility.h"

#include "AtomicFile.h"
#include "JsonFile.h"
#include "JsonText.h"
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
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

// The number at the start of a piece, as "%lf" reads it: a plus sign is allowed. `whole` tells whether the
// number is all the piece holds.
bool parseLeadingNumber(std::string_view piece, double& value, bool& whole)
{
    if (piece.size() > 1 && piece[0] == '+' && piece[1] != '-')
        piece.remove_prefix(1);
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    whole = end == piece.data() + piece.size();
    return error == std::errc();
}

void logUnparsedPiece(std::string_view piece)
{
    DN_LOG(LogLevel::Err, "fromLUTStringToFloatVector",
           L"Error while parsing LUT on : " + corvanta::text::utf8ToWide(piece));
}

// Calls `onPiece` for every piece between white space, without copying the text: a LUT may hold millions of
// numbers. A line break separates numbers as a space does, however the lines are indented.
template <typename OnPiece> void forEachLutPiece(std::string_view text, OnPiece onPiece)
{
    size_t start = text.find_first_not_of(kWhiteSpace);
    while (start != std::string_view::npos)
    {
        const size_t end = std::min(text.find_first_of(kWhiteSpace, start), text.size());
        onPiece(text.substr(start, end - start));
        start = text.find_first_not_of(kWhiteSpace, end);
    }
}

// The LUT text of a string value's span: line breaks inside the quotes stay separators, escapes are decoded.
std::string_view lutText(std::string_view span, std::string& decoded)
{
    const std::string_view inner = span.substr(1, span.size() - 2);
    if (inner.find('\\') == std::string_view::npos)
        return inner;
    std::string literal(span);
    for (char& c : literal)
    {
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    }
    decoded = jsonStringValue(literal);
    return decoded;
}

// Appends the member with one LUT entry per line, or the member unchanged when its text holds no number.
ResultStatus appendLutMember(std::string_view member, std::string_view valueSpan, std::string& out)
{
    std::string decoded;
    const std::string_view text = lutText(valueSpan, decoded);
    const size_t memberStart = out.size();
    out.append("\"").append(kLutKey).append("\": \"");
    size_t count = 0;
    bool tooLarge = false;
    std::string_view unparsed;
    forEachLutPiece(text,
                    [&](std::string_view piece)
                    {
                        if (tooLarge || !unparsed.empty())
                            return;
                        double value = 0.0;
                        bool whole = false;
                        // Dropping a piece would move every later number into another entry: the rewrite
                        // takes only LUTs whose every piece is a number.
                        if (!parseLeadingNumber(piece, value, whole) || !whole)
                        {
                            logUnparsedPiece(piece);
                            unparsed = piece;
                            return;
                        }
                        if (count > 0)
                            out.append(count % 3 == 0 ? "\n" : " ");
                        if (count > 0 && count % 3 == 0)
                            out.append(kContinuationIndent);
                        out.append(doubleToString(value));
                        ++count;
                        tooLarge = out.size() > kMaxSidecarBytes;
                    });
    if (!unparsed.empty())
        return makeFailure(L"Impossible to update Sidecar LUT : \"" +
                           corvanta::text::utf8ToWide(unparsed.substr(0, 32)) + L"\" is not a number");
    if (tooLarge)
        return makeFailure(L"Impossible to update Sidecar LUT : the rewritten sidecar would exceed " +
                           std::to_wstring(kMaxSidecarBytes) + L" bytes");
    if (count % 3 != 0)
        return makeFailure(L"Impossible to update Sidecar LUT if Lut Vector length is not a multiple of 3");
    if (count == 0)
    {
        out.resize(memberStart);
        out.append(member);
        return {};
    }
    out.push_back('"');
    return {};
}
} // namespace

ResultStatus fromLUTStringToFloatVector(std::wstring_view text, std::vector<double>& values)
{
    values.clear();
    forEachLutPiece(corvanta::text::wideToUtf8(text),
                    [&values](std::string_view piece)
                    {
                        double value = 0.0;
                        bool whole = false;
                        if (parseLeadingNumber(piece, value, whole))
                            values.push_back(value);
                        else
                            logUnparsedPiece(piece);
                    });
    return {};
}

ResultStatus rewriteLutMembers(std::string_view sidecar, const std::vector<JsonMemberSpan>& members,
                               std::string& out)
{
    out.clear();
    // Room for numbers written a little longer than they came, without doubling the buffer.
    out.reserve(sidecar.size() + sidecar.size() / 16 + 64);
    size_t copied = 0;
    // Only the root's own LUT member: a member of another application that merely holds the same key, or
    // mentions it in its text, is copied as it is.
    for (const JsonMemberSpan& member : members)
    {
        if (member.name != kLutKey || !member.valueIsString)
            continue;
        out.append(sidecar.substr(copied, member.start - copied));
        const ResultStatus status =
            appendLutMember(sidecar.substr(member.start, member.end - member.start),
                            sidecar.substr(member.valueStart, member.end - member.valueStart), out);
        if (status.failed)
            return status;
        copied = member.end;
    }
    out.append(sidecar.substr(copied));
    if (out.size() > kMaxSidecarBytes)
        return makeFailure(L"Impossible to update Sidecar LUT : the rewritten sidecar would exceed " +
                           std::to_wstring(kMaxSidecarBytes) + L" bytes");
    return {};
}

ResultStatus rewriteSidecarLutText(std::string_view sidecar, std::string& out)
{
    out.clear();
    // Read as the settings model reads it: past a leading byte-order mark, which is not written back.
    sidecar = withoutByteOrderMark(sidecar);
    std::vector<JsonMemberSpan> members;
    if (!isLoadableJsonText(sidecar) || !findRootMembers(sidecar, members))
    {
        const std::wstring unreadable = unreadableJsonReason(judgeJsonText(sidecar));
        if (!unreadable.empty())
            return makeFailure(L"Impossible to update Sidecar LUT : the sidecar holds " + unreadable);
        return makeFailure(L"Impossible to update Sidecar LUT : the sidecar is not a valid JSON object");
    }
    if (const ResultStatus status = rewriteLutMembers(sidecar, members, out); status.failed)
        return status;
    if (!isLoadableJsonText(out))
        return makeFailure(L"Impossible to update Sidecar LUT : the result would not be valid JSON");
    return {};
}

ResultStatus updateSidecarWithGoodLUTSyntax(const std::wstring& path)
{
    std::string sidecar;
    const int read = readFileText(path, sidecar);
    if (read == kJsonFileTooLarge)
        return makeFailure(L"Impossible to update Sidecar LUT : the sidecar is larger than " +
                           std::to_wstring(kMaxSidecarBytes) + L" bytes");
    if (read == kJsonFileMissing)
        return makeFailure(L"Impossible to update Sidecar LUT : there is no sidecar at " + path);
    if (read != kJsonSuccess)
        return makeFailure(L"Impossible to update Sidecar LUT : the sidecar cannot be read (it is no regular "
                           L"file or may not be read) : " +
                           path);
    DN_LOG(LogLevel::Info, "updateSidecarWithGoodLUTSyntax", L"XML is now opened, let's process it");
    std::string rewritten;
    const ResultStatus status = rewriteSidecarLutText(sidecar, rewritten);
    if (status.failed)
        return status;
    sidecar = std::string();
    const ResultStatus written = writeFileAtomically(path, rewritten);
    if (written.failed)
    {
        DN_LOG(LogLevel::Err, "updateSidecarWithGoodLUTSyntax",
               L"Impossible to open out XML Stream : " + std::wstring(written.message));
        return makeFailure(L"Impossible to open out XML Stream : " + std::wstring(written.message));
    }
    return {};
}
