/*
 * The trim command parses the frame range, brings the global engine up in a scope and lets
 * trimClip do the work. trimClip adds the clip, validates the range and the output path, creates
 * and submits an SDK trim job, then flushes jobs so the job has run before its result is read. The
 * TrimJobRecord carries printTrimProgress and receives the final code. It lives in command_trim,
 * so it outlasts the engine scope. Any failure text is logged, written with writeError and
 * returned as kExitBadArguments.
 */
#include "command_trim.h"

#include "Callback.h"
#include "DesktopCommands.h"
#include "Manager.h"
#include "StringUtils.h"
#include "dnFileSystem.h"
#include "dnLogging.h"
#include "os/Text.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>

using corvanta::com::ComPtr;
using corvanta::com::UniqueBstr;

namespace
{
constexpr const char* kFunction = "command_trim";

// Digits only and within the signed 32-bit range: anything else is no frame number.
std::optional<int64_t> frameNumber(const std::wstring& text)
{
    if (!isDigitsOnly(text))
        return std::nullopt;
    const std::string digits = corvanta::text::wideToUtf8(text);
    int32_t value = 0;
    // from_chars into int32_t refuses anything above the 32-bit range, so 3000000000 gives
    // result_out_of_range. end must reach the last character, so no trailing text is accepted.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

bool sameFile(const std::wstring& first, const std::wstring& second)
{
    std::error_code error;
    // The error_code overload does not throw. An output that does not exist yet yields false, so a
    // new output file never counts as the input.
    return std::filesystem::equivalent(toSystemPath(first), toSystemPath(second), error);
}

std::wstring codeText(HRESULT result)
{
    // Cast to signed so that a failure code prints as a negative number rather than a large
    // unsigned one.
    return std::to_wstring(static_cast<int32_t>(result)) + L" - " + hresultToString(result);
}

// first is the first frame kept and end the first frame not kept; both come from frameNumber, so
// they fit in 32 bits.
struct TrimRange
{
    std::wstring input;
    std::wstring output;
    int64_t first = 0;
    int64_t end = 0;
};

// Everything between bringing the engine up and releasing it; the failure text, or empty on success.
// `record` and `outputName` belong to the caller so that they outlive every SDK thread that may use them.
std::string trimClip(const TrimRange& range, TrimJobRecord& record, UniqueBstr& outputName)
{
    if (!globalManagerUsable())
    {
        DN_LOG(LogLevel::Err, kFunction, L"Impossible to process, Global_Manager is nullptr or onError ");
        return "Global Manager is nullptr or onError";
    }
    dnBRAW_Manager& manager = *theManager();
    DN_LOG(LogLevel::Info, kFunction, L"Processing BRAW : " + range.input);
    uint64_t clipID = 0;
    // AddClipIfNew fills clipID and returns 0 on success; any other value ends the trim.
    if (dnBRAW_Manager::AddClipIfNew(range.input, clipID) != 0)
    {
        DN_LOG(LogLevel::Err, kFunction, L"Clip Add failed");
        return "Adding Clip failed";
    }
    dnBRAW_Clip* clip = manager.GetClip(clipID);
    if (clip == nullptr || !clip->m_BM)
    {
        DN_LOG(LogLevel::Err, kFunction, L"Clip is nullptr");
        return "Clip is nullptr";
    }
    uint64_t frameCount = 0;
    clip->m_BM->GetFrameCount(&frameCount);
    // The frame count is compared as a signed value. With 100 frames, first 10 and end 100 pass
    // and keep 90 frames, while end 101, or first 50 with end 50, is refused.
    const auto count = static_cast<int64_t>(frameCount);
    // An empty or reversed range would reach the SDK as a huge unsigned count: refused like any other.
    if (range.first > count || range.end > count || range.end <= range.first)
    {
        DN_LOG(LogLevel::Err, kFunction,
               L"Input frame numbers are not good ! Total frames : " + std::to_wstring(frameCount) +
                   L" - InFrame : " + std::to_wstring(range.first) + L" - outFrame : " +
                   std::to_wstring(range.end));
        return "Input frames out of bounds";
    }
    // The output is deleted before the job starts: naming the input clip would destroy the source.
    if (sameFile(range.input, range.output))
    {
        DN_LOG(LogLevel::Err, kFunction, L"Output clip path names the input clip : " + range.output);
        return "Output clip path names the input clip";
    }
    // A folder is no clip: removing it (an empty one would go) to write the clip there loses the user's
    // folder.
    if (isFolder(range.output))
    {
        DN_LOG(LogLevel::Err, kFunction, L"Output clip path names a folder : " + range.output);
        return "Output clip path names a folder";
    }
    // The removal result is ignored, since a missing output is the usual case here.
    outputName = UniqueBstr(range.output);
    (void)removeFile(range.output);

    ComPtr<IBlackmagicRawJob> job;
    // The SDK takes a start frame and a frame count, end - first, which the range check keeps
    // positive: first 10 and end 25 trim 15 frames.
    HRESULT result = clip->m_BM->CreateJobTrim(outputName.get(), static_cast<uint64_t>(range.first),
                                               static_cast<uint64_t>(range.end - range.first), nullptr,
                                               nullptr, job.put());
    if (result != S_OK)
    {
        DN_LOG(LogLevel::Err, kFunction,
               L"CreateJobTrim returned result not Ok : " + std::to_wstring(static_cast<int32_t>(result)));
        return "CreateJobTrim returned result not Ok";
    }
    if (!job)
    {
        DN_LOG(LogLevel::Err, kFunction, L"Job Added is nullptr");
        return "Job Added is nullptr";
    }
    // The job carries a pointer to record; record.result is read below, only once FlushJobs has
    // returned.
    result = job->SetUserData(&record);
    if (result != S_OK)
    {
        DN_LOG(LogLevel::Err, kFunction, L"Impossible to set User Data on Trim Job : " + codeText(result));
        return "Impossible to set User Data on Trim Job";
    }
    result = job->Submit();
    if (result != S_OK)
    {
        DN_LOG(LogLevel::Err, kFunction, L"Call to Trim Job Submit Failed : " + codeText(result));
        return "Call to Trim Job Submit Failed";
    }
    // From here the job belongs to TrimComplete, which releases it.
    job.detach();
    // FlushJobs returns after the codec's queued jobs have finished, which is why record.result is
    // checked only after it.
    result = manager.m_codec->FlushJobs();
    if (result != S_OK)
    {
        DN_LOG(LogLevel::Err, kFunction, L"Impossible to Flush Jobs : " + codeText(result));
        return "Impossible to Flush Jobs";
    }
    if (record.result != S_OK)
    {
        DN_LOG(LogLevel::Err, kFunction,
               L"Final Trim Job Result Code is not OK : " + codeText(record.result));
        return "Final Trim Job Result Code is not OK";
    }
    DN_LOG(LogLevel::Info, kFunction, L"Trim Complete !");
    // An empty string is the success signal to command_trim.
    return {};
}
} // namespace

int printTrimProgress(float percent)
{
    // %g prints 12.5 rather than 12.500000.
    std::printf("<<{\"progress\": %g}>>\n", static_cast<double>(percent));
    std::fflush(stdout);
    return 1;
}

int32_t command_trim(const ArgumentList& arguments)
{
    // Arguments 1 and 2 are the input and output clips, and 3 and 4 the first and end frames, so
    // fewer than five entries is refused.
    if (arguments.size() < 5)
        return refuseArguments("Impossible to call command_trim with less than 5 parameters", __FILE__,
                               kFunction);
    const std::optional<int64_t> first = frameNumber(arguments[3]);
    const std::optional<int64_t> end = frameNumber(arguments[4]);
    if (!first || !end)
        return refuseArguments("FrameIn and Out need to be positive integers", __FILE__, kFunction);
    const TrimRange range{arguments[1], arguments[2], *first, *end};

    // record and outputName are declared before the engine scope, so they are destroyed after it.
    TrimJobRecord record{printTrimProgress, 1};
    UniqueBstr outputName;
    std::string failure;
    {
        // The scope ends before the result is reported, so the engine is released on every path
        // out of trimClip.
        GlobalManagerScope engine;
        failure = trimClip(range, record, outputName);
    }
    if (failure.empty())
        return kExitSuccess;
    DN_LOG(LogLevel::Err, kFunction, L"Returning Error " + corvanta::text::utf8ToWide(failure));
    writeError(failure);
    // Every trim failure, including SDK failures, returns kExitBadArguments after writeError
    // outputs the text.
    return kExitBadArguments;
}
