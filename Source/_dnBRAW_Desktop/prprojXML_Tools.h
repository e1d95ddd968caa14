#pragma once
// Line-by-line work on the XML text of a Premiere Pro project: elements are recognised by fixed substrings
// of single lines and values taken byte for byte between markers; nothing is parsed or decoded.
#include "ProjectPacker.h"
#include "ResultStatus.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// One parameter of a source-settings effect, as the project writes it.
struct SSValue
{
    std::string name;
    std::string value;
    std::string type;
    std::string id;
    std::string lowerBound;
    std::string upperBound;
};

struct BinIndex
{
    std::string binKey;
    int32_t index = -1;
};

using TextMap = std::map<std::string, std::string>;
using TextListMap = std::map<std::string, std::vector<std::string>>;

// The text after the first `begin` up to the first `end` at or after it; empty when either is missing.
std::string getStringBetween(std::string_view line, std::string_view begin, std::string_view end);
// Sets `target` only when the text between the markers is not empty.
void setStringBetweenIfFound(std::string_view line, std::string_view begin, std::string_view end,
                             std::string& target);
// Follows whether a scan is inside an element and takes the element's identifier from its opening line.
void checkMainTag(std::string_view line, std::string_view beginTag, std::string_view endTag,
                  std::string_view idBegin, std::string_view idEnd, uint8_t& inside, std::string& id);

void logMap1(const std::string& title, const TextMap& map);
void logMap2(const std::string& title, const TextListMap& map);
void logMap3(const std::string& title, const std::map<std::string, SSValue>& map);
void logMap4(const std::string& title, const std::map<std::string, BinIndex>& map);
void logMap5(const std::string& title, const std::map<std::string, std::vector<SSValue>>& map);

// Collect mode (empty `outXml`): appends one media path per media element to `list`. Replace mode: writes a
// copy of the XML with the media paths found in `table` replaced and the one-line offline-reason and
// relative-path lines of media elements left out, and the same lines to `alsoPack` when given.
[[nodiscard]] ResultStatus getAllMediaFilepathAndReplace(const std::wstring& inXml,
                                                         const std::wstring& outXml, const TextMap& table,
                                                         std::vector<std::string>& list,
                                                         ProjectPacker* alsoPack = nullptr);

class XmlLineReader;

// Copies the XML without the "<Infinite>true</Infinite>" lines of its media elements (to `alsoPack` too
// when given), writing the progress to standard output.
[[nodiscard]] ResultStatus removeInfiniteTagInMedia(const std::wstring& inXml, const std::wstring& outXml,
                                                    ProjectPacker* alsoPack = nullptr);
[[nodiscard]] ResultStatus removeInfiniteTagInMedia(XmlLineReader& in, const std::wstring& outXml,
                                                    ProjectPacker* alsoPack = nullptr);

// Whether the line opens a media element: "<Media " on a line that does not close it at once.
bool opensMediaElement(std::string_view line);
// Writes "<value>" to standard output in the stream's default number format (six significant digits).
void writeProgress(float value, bool lineEnd);
