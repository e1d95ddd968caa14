/*
 * Line-based helpers for project XML texts that rewrite one line at a time without parsing XML:
 * lines come from an XmlLineReader and go to an XmlLineWriter, which can also feed a
 * ProjectPacker. Inside each multi-line Media element, getAllMediaFilepathAndReplace either
 * collects the element's path or swaps paths through a table and drops two kinds of lines, while
 * removeInfiniteTagInMedia drops infinite-duration lines and prints progress. Both close an
 * element at its end tag, or when the reader reports it too large, and commit output only after
 * the whole input was read.
 */
#include "prprojXML_Tools.h"

#include "XmlLineFile.h"
#include "dnLogging.h"
#include "os/Text.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>

namespace
{
// A plain substring test: a marker inside a longer tag or inside text matches too.
bool holds(std::string_view line, std::string_view marker)
{
    return line.find(marker) != std::string_view::npos;
}

std::wstring wide(std::string_view bytes)
{
    return corvanta::text::utf8ToWide(bytes);
}

// The value between the markers as a position and length, so that replace mode can splice a new one in.
struct Span
{
    size_t start = std::string_view::npos;
    size_t length = 0;
};

// The end marker is searched only after the begin marker, so in "<A>x</A><A>y</A>" the span is x.
// A missing marker gives start npos and length 0.
Span findValue(std::string_view line, std::string_view begin, std::string_view end)
{
    const size_t b = line.find(begin);
    if (b == std::string_view::npos)
        return {};
    const size_t start = b + begin.size();
    const size_t e = line.find(end, start);
    if (e == std::string_view::npos)
        return {};
    return {start, e - start};
}

constexpr const char* kMediaLimitMessage =
    "getAllMediaFilepathAndReplace - Searching Media Tag - did not find the end of the Media Tag ...";

// One tag pair plus the three log prefixes used when that kind of path is found, replaced or
// missing from the table.
struct PathMarkers
{
    std::string_view begin;
    std::string_view end;
    const wchar_t* found;
    const wchar_t* replaced;
    const wchar_t* missing;
};

constexpr PathMarkers kFilePath = {"<FilePath>", "</FilePath>", L"    - Found FilePath Node : ",
                                   L"    - FilePath replaced with ",
                                   L"    - WARN - No equivalence for FilePath : "};
constexpr PathMarkers kActualPath = {
    "<ActualMediaFilePath>", "</ActualMediaFilePath>", L"    - Found ActualMediaFilePath Node : ",
    L"    - ActualMediaFilePath replaced with ", L"    - WARN - No equivalence for ActualMediaFilePath : "};

// Returns whether the line holds both tags, even when nothing changes, so the caller tries the
// second kind of path only on lines lacking the first pair. value is set whenever a span is found.
// With no table (list mode) the line is untouched, and a path missing from the table is logged and
// kept.
bool takePath(std::string& line, const PathMarkers& markers, const TextMap* table, std::string& value)
{
    if (!holds(line, markers.begin) || !holds(line, markers.end))
        return false;
    const Span span = findValue(line, markers.begin, markers.end);
    if (span.start == std::string_view::npos)
        return true;
    value = line.substr(span.start, span.length);
    constexpr const char* kFunction = "getAllMediaFilepathAndReplace";
    DN_LOG(LogLevel::Info, kFunction, markers.found + wide(value));
    if (table == nullptr)
        return true;
    const auto entry = table->find(value);
    if (entry == table->end())
    {
        DN_LOG(LogLevel::Warn, kFunction, markers.missing + wide(value));
        return true;
    }
    DN_LOG(LogLevel::Info, kFunction, markers.replaced + wide(entry->second));
    // Splicing by position changes only this value: with table {"/a.braw" -> "/b.braw"},
    // <FilePath>/a.braw</FilePath> becomes <FilePath>/b.braw</FilePath>.
    line.replace(span.start, span.length, entry->second);
    return true;
}

// Picks the path one element stands for: whichever of the two is non-empty, FilePath when both are
// (with a warning if they differ), and nothing when neither is. list is null in replace mode, so
// only list mode collects.
void endMediaElement(const std::string& filePath, const std::string& actualPath,
                     std::vector<std::string>* list)
{
    constexpr const char* kFunction = "getAllMediaFilepathAndReplace";
    const std::string* chosen = nullptr;
    if (!filePath.empty() && actualPath.empty())
    {
        DN_LOG(LogLevel::Warn, kFunction,
               L"getAllMediaFilepath - Weird - Found FilePath tag but not ActualMediaFilePath");
        chosen = &filePath;
    }
    else if (filePath.empty() && !actualPath.empty())
    {
        DN_LOG(LogLevel::Warn, kFunction,
               L"getAllMediaFilepath - Weird - Found ActualMediaFilePath tag but not FilePath");
        chosen = &actualPath;
    }
    else if (!filePath.empty())
    {
        if (filePath != actualPath)
            DN_LOG(LogLevel::Warn, kFunction,
                   L"getAllMediaFilepath - Weird - FilePath and ActualMediaFilePath are different !");
        chosen = &filePath;
    }
    else
        DN_LOG(LogLevel::Info, kFunction, L"No Filepath to find here");
    if (chosen != nullptr && list != nullptr)
        list->push_back(*chosen);
}
} // namespace

// A self-closing Media has no body to scan, so it is not treated as an element start; the space in
// the marker keeps longer tag names that begin with Media from matching.
bool opensMediaElement(std::string_view line)
{
    return holds(line, "<Media ") && !holds(line, "/>");
}

// Writes "<value>" plus a newline when lineEnd is set. lastFlush and lines are function statics,
// so the throttling is shared by every caller in the process.
void writeProgress(float value, bool lineEnd)
{
    // A large project writes a progress line per XML line, millions of them: flushing each one would cost
    // more than the rewrite itself, so lines are flushed at most every 50 ms, which the panel cannot tell
    // apart.
    constexpr auto kFlushInterval = std::chrono::milliseconds(50);
    static auto lastFlush = std::chrono::steady_clock::time_point{};
    // to_chars may fill text+1 up to two bytes before the end, leaving room for '>' and the
    // newline.
    char text[32] = {'<'};
    // The stream's default format: six significant digits, no trailing zeros (12.5, 33.3333, 100).
    char* end = std::to_chars(text + 1, text + sizeof(text) - 2, value, std::chars_format::general, 6).ptr;
    *end++ = '>';
    if (lineEnd)
        *end++ = '\n';
    std::fwrite(text, 1, static_cast<size_t>(end - text), stdout);
    // Reading the clock is itself not free at this rate: look at it every 64 lines only.
    static unsigned lines = 0;
    // Calls without a line end are neither counted nor flushed. Every 64th line-ending call reads
    // the clock and flushes if 50 ms have passed; lastFlush starts at the clock's epoch, so the
    // first check always flushes.
    if (!lineEnd || ++lines % 64 != 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastFlush >= kFlushInterval)
    {
        std::fflush(stdout);
        lastFlush = now;
    }
}

// An empty result means either a missing marker or an empty value; the two cases are not told
// apart. The value is logged only when found.
std::string getStringBetween(std::string_view line, std::string_view begin, std::string_view end)
{
    const Span span = findValue(line, begin, end);
    if (span.start == std::string_view::npos)
        return {};
    std::string result(line.substr(span.start, span.length));
    DN_LOG(LogLevel::Info, "getStringBetween", L"Found " + wide(begin) + L" : " + wide(result));
    return result;
}

// So an empty or missing value never overwrites what target already holds.
void setStringBetweenIfFound(std::string_view line, std::string_view begin, std::string_view end,
                             std::string& target)
{
    std::string value = getStringBetween(line, begin, end);
    if (!value.empty())
        target = std::move(value);
}

// Tracks whether lines are inside one element. A non-self-closing begin tag with a non-empty id
// stores the id and sets inside to 1; a begin tag without an id still overwrites id with empty.
// The end-tag check also runs on the begin line, so an element written on one line opens and
// closes at once.
void checkMainTag(std::string_view line, std::string_view beginTag, std::string_view endTag,
                  std::string_view idBegin, std::string_view idEnd, uint8_t& inside, std::string& id)
{
    if (holds(line, beginTag) && !holds(line, "/>"))
    {
        id = getStringBetween(line, idBegin, idEnd);
        if (!id.empty())
        {
            DN_LOG(LogLevel::Info, "checkMainTag", L"Tag begin  : " + wide(beginTag) + L" - " + wide(line));
            inside = 1;
        }
        else if (inside == 0)
            return;
    }
    else if (inside == 0)
        return;
    if (holds(line, endTag))
    {
        DN_LOG(LogLevel::Info, "checkMainTag", L"Tag end : " + wide(endTag));
        inside = 0;
    }
}

namespace
{
// Returns before walking the map when Info is off, so no log text is built at other levels.
template <typename Map, typename Entry>
void logMap(const char* function, const std::string& title, const Map& map, Entry entry)
{
    if (!isLogLevelEnabled(LogLevel::Info))
        return;
    DN_LOG(LogLevel::Info, function, L"");
    DN_LOG(LogLevel::Info, function, L"Map : " + wide(title));
    for (const auto& [key, value] : map)
        entry(key, value);
}

// Bounds are added only for logMap5's entries.
std::wstring parameterText(const SSValue& value, bool bounds)
{
    std::wstring text = wide(value.name) + L" (id:" + wide(value.id) + L", type:" + wide(value.type);
    if (bounds)
        text += L", low:" + wide(value.lowerBound) + L", upp:" + wide(value.upperBound);
    return text + L") -> " + wide(value.value);
}
} // namespace

void logMap1(const std::string& title, const TextMap& map)
{
    logMap("logMap1", title, map,
           [](const std::string& key, const std::string& value)
           { DN_LOG(LogLevel::Info, "logMap1", L"    " + wide(key) + L" : " + wide(value)); });
}

void logMap2(const std::string& title, const TextListMap& map)
{
    logMap("logMap2", title, map,
           [](const std::string& key, const std::vector<std::string>& values)
           {
               // Each value is followed by ", ", so two values print as [a, b, ].
               std::wstring text = L"    " + wide(key) + L" : [";
               for (const std::string& value : values)
                   text += wide(value) + L", ";
               DN_LOG(LogLevel::Info, "logMap2", text + L"]");
           });
}

void logMap3(const std::string& title, const std::map<std::string, SSValue>& map)
{
    logMap("logMap3", title, map,
           [](const std::string& key, const SSValue& value) {
               DN_LOG(LogLevel::Info, "logMap3", L"    " + wide(key) + L" : " + parameterText(value, false));
           });
}

void logMap4(const std::string& title, const std::map<std::string, BinIndex>& map)
{
    logMap("logMap4", title, map,
           [](const std::string& key, const BinIndex& value)
           {
               DN_LOG(LogLevel::Info, "logMap4",
                      L"    " + wide(key) + L" : Index:" + std::to_wstring(value.index) + L" - ID:" +
                          wide(value.binKey));
           });
}

void logMap5(const std::string& title, const std::map<std::string, std::vector<SSValue>>& map)
{
    logMap("logMap5", title, map,
           [](const std::string& key, const std::vector<SSValue>& values)
           {
               DN_LOG(LogLevel::Info, "logMap5", L"    " + wide(key) + L" : ");
               for (const SSValue& value : values)
                   DN_LOG(LogLevel::Info, "logMap5", L"      - " + parameterText(value, true));
           });
}

// An empty outXml selects list mode: no writer is made, the table is not consulted, and each
// element's path goes to list. A non-empty one selects replace mode: every line is copied, paths
// are swapped through the table, and list is left unchanged. The writer is opened before the
// reader is checked.
ResultStatus getAllMediaFilepathAndReplace(const std::wstring& inXml, const std::wstring& outXml,
                                           const TextMap& table, std::vector<std::string>& list,
                                           ProjectPacker* alsoPack)
{
    constexpr const char* kFunction = "getAllMediaFilepathAndReplace";
    const bool replace = !outXml.empty();
    DN_LOG(LogLevel::Info, kFunction, L"Opening XML ..");
    XmlLineReader in(inXml);
    std::optional<XmlLineWriter> out;
    if (replace)
    {
        out.emplace(outXml, alsoPack);
        if (!out->good())
        {
            DN_LOG(LogLevel::Err, kFunction, L"Impossible to open out XML Stream");
            return makeFailure(L"Impossible to open out XML Stream");
        }
    }
    DN_LOG(LogLevel::Info, kFunction, L"Size Map : " + std::to_wstring(table.size()));
    if (!in.isOpen())
        return makeFailure(L"getAllMediaFilepathAndReplace - Impossible to open stream");
    DN_LOG(LogLevel::Info, kFunction, L"XML is now opened, let's get media from it");

    ResultStatus status;
    std::string line;
    XmlLineRead read;
    // The Media opening line is written before its body is scanned, so only body lines are
    // rewritten or dropped.
    while ((read = in.next(line)) == XmlLineRead::Line)
    {
        if (out)
            out->writeLine(line);
        if (!opensMediaElement(line))
            continue;
        DN_LOG(LogLevel::Info, kFunction, L"Found Media Node");
        const uint64_t elementStart = in.lineStart();
        std::string filePath;
        std::string actualPath;
        bool ended = false;
        bool tooLarge = false;
        while (!ended && !tooLarge)
        {
            read = in.next(line);
            if (read != XmlLineRead::Line)
                break;
            bool drop = false;
            // Only lines holding a dot are tried as paths, so a path without any '.' is neither
            // collected nor replaced.
            if (holds(line, "."))
            {
                if (!takePath(line, kFilePath, out ? &table : nullptr, filePath))
                    takePath(line, kActualPath, out ? &table : nullptr, actualPath);
            }
            else if (holds(line, "<OfflineReason>") && holds(line, "</OfflineReason>"))
            {
                drop = true;
                DN_LOG(LogLevel::Info, kFunction, L"    - Found OfflineReason Node : Removed");
            }
            else if (holds(line, "<RelativePath>") && holds(line, "</RelativePath>"))
            {
                drop = true;
                DN_LOG(LogLevel::Info, kFunction, L"    - Found RelativePath Node : Removed");
            }
            // The end check and the write below also cover the end-tag line, so it is copied like
            // any other.
            ended = holds(line, "</Media>");
            if (out && !drop)
                out->writeLine(line);
            // The size limit is measured from the element's first line, so a missing end tag stops
            // this scan instead of consuming the rest of the file; lines already read stay
            // written.
            tooLarge = in.elementTooLarge(elementStart);
        }
        // A read failure leaves both loops and returns the reader's failure without committing the
        // output.
        if (read == XmlLineRead::Failed)
            break;
        // A finished element is recorded. An unfinished or oversized one only sets a message in
        // status, returned after the commit, and the scan goes on with the next line.
        if (ended && !tooLarge)
            endMediaElement(filePath, actualPath, out ? nullptr : &list);
        else
            setResult(status, corvanta::text::utf8ToWide(kMediaLimitMessage), false);
    }
    if (read == XmlLineRead::Failed)
        return in.failure();
    if (out)
    {
        const ResultStatus committed = out->commit();
        if (committed.failed)
            return committed;
    }
    // status holds a message only if some element did not end properly.
    return status;
}

ResultStatus removeInfiniteTagInMedia(const std::wstring& inXml, const std::wstring& outXml,
                                      ProjectPacker* alsoPack)
{
    // The by-path overload only opens a reader and delegates.
    XmlLineReader in(inXml);
    return removeInfiniteTagInMedia(in, outXml, alsoPack);
}

// The reader is passed in so that the shift fix can read its scratch copy. The writer is opened
// first, and a failed open of either returns before any line is read.
ResultStatus removeInfiniteTagInMedia(XmlLineReader& in, const std::wstring& outXml, ProjectPacker* alsoPack)
{
    constexpr const char* kFunction = "removeInfiniteTagInMedia";
    DN_LOG(LogLevel::Info, kFunction, L"Opening XML ..");
    XmlLineWriter out(outXml, alsoPack);
    if (!out.good())
    {
        DN_LOG(LogLevel::Err, kFunction, L"Impossible to open out XML Stream");
        return makeFailure(L"Impossible to open out XML Stream");
    }
    if (!in.isOpen())
        return makeFailure(L"removeInfiniteTagInMedia - Impossible to open stream");
    DN_LOG(LogLevel::Info, kFunction, L"XML is now opened, let's process it");

    // The reader's size is the progress denominator: a read position 5 MB into a 20 MB text prints
    // <25>.
    const float size = static_cast<float>(in.size());
    ResultStatus status;
    std::string line;
    XmlLineRead read;
    while ((read = in.next(line)) == XmlLineRead::Line)
    {
        out.writeLine(line);
        if (opensMediaElement(line))
        {
            DN_LOG(LogLevel::Info, kFunction, L"Found Media Node");
            const uint64_t elementStart = in.lineStart();
            bool ended = false;
            bool tooLarge = false;
            while (!ended && !tooLarge)
            {
                read = in.next(line);
                if (read != XmlLineRead::Line)
                    break;
                // Only lines with the exact text <Infinite>true</Infinite> inside a Media element
                // are dropped; a false value and lines outside Media are kept.
                if (holds(line, "<Infinite>true</Infinite>"))
                    DN_LOG(LogLevel::Info, kFunction, L"    - Found Infinite Node : Removed");
                else
                    out.writeLine(line);
                ended = holds(line, "</Media>");
                tooLarge = in.elementTooLarge(elementStart);
            }
            if (read == XmlLineRead::Failed)
                break;
            if (!ended || tooLarge)
                setResult(status,
                          L"removeInfiniteTagInMedia - Searching Media Tag - did not find the end of the "
                          L"Media Tag ...",
                          false);
        }
        // One progress line per outer line, including the line that opened a whole Media element.
        writeProgress(static_cast<float>(in.position()) / size * 100.0f, true);
    }
    if (read == XmlLineRead::Failed)
        return in.failure();
    const ResultStatus committed = out.commit();
    // A commit failure takes precedence over an unfinished-element status.
    return committed.failed ? committed : status;
}
