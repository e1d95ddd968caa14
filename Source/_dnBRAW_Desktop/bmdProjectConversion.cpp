/*
 * Rewrites a project's XML one line at a time into outXml, with three changes: the
 * kBmdSourceEffect effect becomes the program's own, the offline markers of media elements are
 * dropped, and listed components are removed from video component chains, with the later indexes
 * lowered. convertBMDProject opens an XmlLineWriter, which may also feed a ProjectPacker, and
 * hands each line from the reader to ConversionPass::step. step either copies the line or passes
 * it to a handler that pulls the element's further lines from the same reader. A read failure
 * returns the reader's failure. Otherwise a failed commit outranks the pass's status, which
 * records elements that did not close or grew too large while the output is still written.
 */
#include "bmdProjectConversion.h"

#include "CommandArguments.h"
#include "XmlLineFile.h"
#include "dnLogging.h"
#include "os/Text.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

namespace
{
constexpr const char* kFunction = "convertBMDProject";

std::wstring wide(std::string_view bytes)
{
    return corvanta::text::utf8ToWide(bytes);
}

// A plain substring search: tags are not parsed, so a marker anywhere on the line counts.
bool holds(std::string_view line, std::string_view marker)
{
    return line.find(marker) != std::string_view::npos;
}

// Only the first occurrence changes; a line holding the text twice keeps the second.
void replaceFirst(std::string& line, std::string_view from, std::string_view to)
{
    const size_t at = line.find(from);
    if (at != std::string::npos)
        line.replace(at, from.size(), to);
}

std::string quoted(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + 2);
    result.push_back('"');
    result.append(text);
    result.push_back('"');
    return result;
}

// An index text that isInteger accepts but that leaves the signed 32-bit range is no index either.
std::optional<int32_t> indexValue(const std::string& text)
{
    // Example: "3000000000" may pass isInteger, but from_chars then reports result_out_of_range
    // and no index is given; the end check rejects any trailing bytes.
    if (text.empty() || !isInteger(text))
        return std::nullopt;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// One pass over a project. m_status collects failures that do not stop the pass, and m_lineCount
// only numbers lines in log messages; countLine is called after each step.
class ConversionPass
{
public:
    ConversionPass(XmlLineReader& in, XmlLineWriter& out, const ComponentDeletionMap& deletionMap)
        : m_in(in), m_out(out), m_deletionMap(deletionMap)
    {
    }

    // False when reading failed; the reader then says why.
    bool step(const std::string& line)
    {
        // A self-closing effect or media element has no lines to gather, so it falls through to
        // the ordinary path below.
        if (holds(line, "<VideoFilterComponent ") && !holds(line, "/>"))
            return effectStep(line);
        if (holds(line, "<Media ") && !holds(line, "/>"))
            return mediaStep(line);
        uint8_t inside = 0;
        std::string chain;
        checkMainTag(line, "<VideoComponentChain ", "</VideoComponentChain>", "ObjectID=\"", "\" ", inside,
                     chain);
        if (inside)
            return chainStep(line, chain);
        // Every line outside the handled elements is copied unchanged.
        m_out.writeLine(line);
        return true;
    }

    const ResultStatus& status() const { return m_status; }
    void countLine() { ++m_lineCount; }

private:
    // Records the failure but leaves the pass going; the caller still returns true, so the lines
    // gathered are written.
    void fail(const wchar_t* message)
    {
        DN_LOG(LogLevel::Err, kFunction, message);
        setResult(m_status, message, false);
    }

    bool effectStep(const std::string& opening)
    {
        DN_LOG(LogLevel::Info, kFunction, L"");
        DN_LOG(LogLevel::Info, kFunction, L"Effect Tag found : " + wide(opening));
        // The effect is held whole until its match name is known; the element bound also caps what a damaged
        // project can make it hold.
        const uint64_t elementStart = m_in.lineStart();
        std::vector<std::string> buffer{opening};
        bool cameraMaker = false;
        std::string line;
        for (;;)
        {
            const XmlLineRead result = m_in.next(line);
            if (result == XmlLineRead::Failed)
                return false;
            if (result == XmlLineRead::End)
            {
                DN_LOG(LogLevel::Err, kFunction, L"Impossible to get line and Effect tag is not finished");
                break;
            }
            // cameraMaker becomes true once any line of the effect names kBmdSourceEffect.
            if (holds(line, kBmdSourceEffect))
            {
                cameraMaker = true;
                DN_LOG(LogLevel::Info, kFunction,
                       L"MatchName replaced at line " + std::to_wstring(m_lineCount) + L" : " + wide(line));
                replaceFirst(line, kBmdSourceEffect, kOwnSourceEffect);
            }
            if (holds(line, "Blackmagic RAW"))
            {
                DN_LOG(LogLevel::Info, kFunction,
                       L"Name replaced at line " + std::to_wstring(m_lineCount) + L" : " + wide(line));
                replaceFirst(line, "Blackmagic RAW", "Corvanta Source Settings");
            }
            // Tested before the line is moved into the buffer, which empties it.
            const bool complete = holds(line, "</VideoFilterComponent>");
            buffer.push_back(std::move(line));
            // After an oversize stop, the effect's remaining lines go back through step as
            // ordinary lines.
            if (m_in.elementTooLarge(elementStart))
            {
                fail(L"Max size reached in Effect Tag");
                break;
            }
            if (complete)
                break;
        }
        // The whole effect is held first, so "Param" lines before the match-name line are dropped
        // too; example: a match name on the fifth line removes all three Param lines of lines two
        // to four.
        for (const std::string& held : buffer)
        {
            if (cameraMaker && holds(held, "Param"))
                DN_LOG(LogLevel::Info, kFunction, L"Removing Line in Effect Tag : " + wide(held));
            else
                m_out.writeLine(held);
        }
        DN_LOG(LogLevel::Info, kFunction, L"End Effect Tag");
        return true;
    }

    bool mediaStep(const std::string& opening)
    {
        DN_LOG(LogLevel::Info, kFunction, L"Found Media Node");
        // Unlike an effect, a media element is streamed: each kept line is written as soon as it
        // is read.
        m_out.writeLine(opening);
        const uint64_t elementStart = m_in.lineStart();
        bool ended = false;
        bool tooLarge = false;
        std::string line;
        while (!ended && !tooLarge)
        {
            const XmlLineRead result = m_in.next(line);
            if (result == XmlLineRead::Failed)
                return false;
            if (result == XmlLineRead::End)
                break;
            // Dropped lines are still tested for the closing tag and the size bound below.
            if (holds(line, "<Infinite>true</Infinite>"))
                DN_LOG(LogLevel::Info, kFunction, L"    - Found Infinite Node : Removed");
            else if (holds(line, "<OfflineReason>") && holds(line, "</OfflineReason>"))
                DN_LOG(LogLevel::Info, kFunction, L"    - Found OfflineReason Node : Removed");
            else
                m_out.writeLine(line);
            ended = holds(line, "</Media>");
            tooLarge = m_in.elementTooLarge(elementStart);
        }
        // An unclosed or oversized media element sets the status but returns true, so the rest of
        // the project is still converted.
        if (!ended || tooLarge)
            setResult(m_status,
                      L"convertBMDProject - Searching Media Tag - did not find the end of the Media Tag ...",
                      false);
        return true;
    }

    bool chainStep(const std::string& opening, const std::string& chain)
    {
        DN_LOG(LogLevel::Info, kFunction, L"");
        DN_LOG(LogLevel::Info, kFunction, L"Component Chain Tag found : " + wide(opening));
        m_out.writeLine(opening);
        // A chain not in the map returns right after its opening, and its lines then reach step
        // one by one.
        const auto listed = m_deletionMap.find(chain);
        if (listed == m_deletionMap.end())
            return true;
        DN_LOG(LogLevel::Info, kFunction, L"VIDEO_COMPONENT_CHAIN is in List to process : " + wide(chain));
        // removed counts per chain and restarts at 0 for each chain.
        const std::vector<std::string> toRemove = listed->second;
        const uint64_t elementStart = m_in.lineStart();
        int32_t removed = 0;
        std::string line;
        for (;;)
        {
            const XmlLineRead result = m_in.next(line);
            if (result == XmlLineRead::Failed)
                return false;
            if (result == XmlLineRead::End)
            {
                DN_LOG(LogLevel::Err, kFunction,
                       L"Impossible to get line and Video Component Chain tag is not finished");
                break;
            }
            // Only component lines can be removed or renumbered; every other line of the chain is
            // copied.
            if (holds(line, "<Component Index=") && !takeComponentLine(line, toRemove, removed))
                DN_LOG(LogLevel::Info, kFunction, L"    - Removing Line : " + wide(line));
            else
                m_out.writeLine(line);
            if (m_in.elementTooLarge(elementStart))
            {
                fail(L"Max size reached in Video Component Chain Tag");
                break;
            }
            // The closing line is written before the loop ends.
            if (holds(line, "</VideoComponentChain>"))
                break;
        }
        return true;
    }

    // False when the component is removed; otherwise lowers its index by the components removed before it.
    static bool takeComponentLine(std::string& line, const std::vector<std::string>& toRemove,
                                  int32_t& removed)
    {
        DN_LOG(LogLevel::Info, kFunction, L"    - Processing Line : " + wide(line));
        // The reference is taken only from a line ending its ObjectRef value with "/>; with no
        // such value the text is empty and the component is never removed.
        const std::string reference = getStringBetween(line, "ObjectRef=\"", "\"/>");
        if (!reference.empty() && std::find(toRemove.begin(), toRemove.end(), reference) != toRemove.end())
        {
            ++removed;
            return false;
        }
        if (removed == 0)
            return true;
        const std::string indexText = getStringBetween(line, "Index=\"", "\"");
        const std::optional<int32_t> index = indexValue(indexText);
        if (!index)
        {
            DN_LOG(LogLevel::Info, kFunction, L"    - Weird - Index not found");
            return true;
        }
        // Negative only when more components were removed than the index allows; the line is then
        // kept as it was.
        const int32_t lowered = *index - removed;
        if (lowered < 0)
        {
            DN_LOG(LogLevel::Err, kFunction,
                   L"    - This should not happen ! IndexAdd superior to Index : " +
                       std::to_wstring(removed) + L" - " + wide(line));
            return true;
        }
        DN_LOG(LogLevel::Info, kFunction, L"    - Replacing Line : " + wide(line));
        // Quoting makes the search match a whole attribute value, and the first such value on the
        // line is replaced; in Index="2" ObjectRef="2" that is the index.
        replaceFirst(line, quoted(indexText), quoted(std::to_string(lowered)));
        DN_LOG(LogLevel::Info, kFunction, L"    - By new Line : " + wide(line));
        return true;
    }

    XmlLineReader& m_in;
    XmlLineWriter& m_out;
    const ComponentDeletionMap& m_deletionMap;
    ResultStatus m_status;
    uint64_t m_lineCount = 0;
};
} // namespace

ResultStatus convertBMDProject(const std::wstring& inXml, const std::wstring& outXml,
                               const ComponentDeletionMap& deletionMap, ProjectPacker* alsoPack)
{
    // A reader opened by path, not in text mode.
    XmlLineReader in(inXml);
    return convertBMDProject(in, outXml, deletionMap, alsoPack);
}

ResultStatus convertBMDProject(XmlLineReader& in, const std::wstring& outXml,
                               const ComponentDeletionMap& deletionMap, ProjectPacker* alsoPack)
{
    DN_LOG(LogLevel::Info, kFunction, L"Opening In XML Stream");
    DN_LOG(LogLevel::Info, kFunction, L"Opening Out XML Stream");
    XmlLineWriter out(outXml, alsoPack);
    // The writer is checked first, so an unusable output is reported even when the input cannot be
    // opened either.
    if (!out.good())
    {
        DN_LOG(LogLevel::Err, kFunction, L"Impossible to open out XML Stream");
        return makeFailure(L"Impossible to open out XML Stream");
    }
    if (!in.isOpen())
    {
        DN_LOG(LogLevel::Info, kFunction, L"Closing OutStream");
        return makeFailure(L"Impossible to open In XML Stream");
    }
    DN_LOG(LogLevel::Info, kFunction, L"XML is now opened");

    ConversionPass pass(in, out, deletionMap);
    // Progress maps bytes consumed to the range 55 to 100: half the input read gives 0.5 × 45 + 55
    // = 77.5.
    const float size = static_cast<float>(in.size());
    std::string line;
    XmlLineRead read;
    while ((read = in.next(line)) == XmlLineRead::Line)
    {
        if (!pass.step(line))
        {
            // A step fails only when the reader failed, so the reader's failure is what is
            // returned.
            read = XmlLineRead::Failed;
            break;
        }
        writeProgress(static_cast<float>(in.position()) / size * 45.0f + 55.0f, true);
        pass.countLine();
    }
    // On a read failure the output is never committed.
    if (read == XmlLineRead::Failed)
        return in.failure();
    DN_LOG(LogLevel::Info, kFunction, L"This is the end of input stream - Closing Stream");
    DN_LOG(LogLevel::Info, kFunction, L"Closing OutStream");
    const ResultStatus committed = out.commit();
    return committed.failed ? committed : pass.status();
}
