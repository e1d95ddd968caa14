/*
 * Reads a project XML line by line and, for each clip item whose chain holds the camera maker's
 * source-settings effect, writes that effect's parameter values as JSON, together with each item's
 * bin placement and each bin's identifier. LinePass follows ten element kinds with Tracked states
 * and stores every reference it meets under the identifier of the enclosing element in
 * ProjectMaps. BmdProjectScan::write then walks those maps from clip item to master clip, then to
 * the chain, its components and their parameters. It gathers the values into a WalkResult and
 * queues this system's own source-settings components for deletion wherever both effects share a
 * chain. scan must run before write, because write only reads the maps that scan filled.
 */
#include "bmdProjectValues.h"

#include "CommandArguments.h"
#include "JsonFile.h"
#include "StringUtils.h"
#include "XmlLineFile.h"
#include "dnLogging.h"
#include "os/Text.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <set>
#include <stdexcept>

namespace
{
// Logging context shared by every log line of this pass.
constexpr const char* kFunction = "getProjectItemsBRAWSourceSettings_from_BMDProject";

bool holds(const std::string& line, std::string_view marker)
{
    return line.find(marker) != std::string::npos;
}

// One tracked element kind: its tags, the attribute that names it, and where the scan stands.
struct Tracked
{
    Tracked(std::string_view begin, std::string_view end, std::string_view idAttribute)
        : beginTag(begin), endTag(end), idBegin(idAttribute)
    {
    }

    std::string_view beginTag;
    std::string_view endTag;
    std::string_view idBegin;
    // inside and id are handed to checkMainTag on every line, and LinePass reads them right after
    // each check to know which element, if any, the line belongs to.
    uint8_t inside = 0;
    std::string id;

    void check(const std::string& line) { checkMainTag(line, beginTag, endTag, idBegin, "\" ", inside, id); }
};

// The leading decimal integer of an index text, as the standard text-to-integer conversion reads it
// (blanks and a sign first); none when there is no digit or the value leaves the signed 32-bit range.
std::optional<int32_t> leadingInteger(const std::string& text)
{
    // Skips the same blanks the standard conversion skips (space, and tab through carriage
    // return), because from_chars accepts none of them.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    // from_chars takes a leading minus but not a plus, so the plus is stepped over here; "+-5" is
    // refused, as the standard conversion refuses it.
    if (i < text.size() && text[i] == '+')
    {
        ++i;
        if (i < text.size() && text[i] == '-')
            return std::nullopt;
    }
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    // Only the leading digits count: "3\" ObjectURef=\"x" gives 3, while "abc" (no digit) or
    // "2147483648" (past the 32-bit range) give none.
    if (error != std::errc() || end == text.data() + i)
        return std::nullopt;
    return value;
}

// A path that is not valid UTF-8 (or leaves the characters the wide text can carry) is no .braw path.
bool isBrawPath(const std::string& path)
{
    // An empty path, or one that fails the UTF-8 check, is refused before any wide conversion is
    // tried.
    if (path.empty() || !corvanta::text::isValidUtf8(path))
        return false;
    try
    {
        // The wide conversion can throw range_error, which is caught below and read as "not a
        // .braw path".
        return endsWithBraw(utf8ToWString(path));
    }
    catch (const std::range_error&)
    {
        return false;
    }
}

// An empty key yields null without searching, so entries stored while an element's id was still
// empty are never followed; an absent key also yields null.
const std::string* lookup(const TextMap& map, const std::string& key)
{
    if (key.empty())
        return nullptr;
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

} // namespace

// Relations found by the scan, each keyed by the identifier of the element that held the line;
// list maps keep children in file order. LinePass writes through operator[], so every line inside
// a tracked element creates its key even when nothing is extracted, and many values are empty
// strings; readers therefore test for emptiness, not just presence.
struct ProjectMaps
{
    TextMap clipProjectItem_To_MasterClip;
    TextMap clipProjectItem_To_ID;
    TextListMap masterClip_To_Clips;
    TextMap masterClip_To_VideoComponentChain;
    TextMap videoClip_To_videoMediaSource;
    TextMap videoMediaSource_To_Media;
    TextMap media_To_FilePath;
    TextListMap videoComponentChain_To_Component;
    TextListMap videoFilterComponent_To_Param;
    TextMap videoFilterComponent_To_matchName;
    std::map<std::string, SSValue> videoComponentParam_To_NameValue;
    TextMap binProjectItem_To_ID;
    std::map<std::string, BinIndex> projectItem_To_binProjectItemAndIndex;
};

namespace
{

// Only non-empty extracts are appended, so a line without the reference leaves the list unchanged.
void appendBetween(const std::string& line, std::string_view begin, std::string_view end, TextListMap& map,
                   const std::string& key)
{
    std::string value = getStringBetween(line, begin, end);
    if (!value.empty())
        map[key].push_back(std::move(value));
}

// Every tracker sees every line in a fixed order, and each records into its maps only while its
// element is open; one line can feed several maps when tracked elements are open at once.
class LinePass
{
public:
    explicit LinePass(ProjectMaps& maps) : m_maps(maps) {}

    void take(const std::string& line)
    {
        m_item.check(line);
        if (m_item.inside)
        {
            setStringBetweenIfFound(line, "<MasterClip ObjectURef=\"", "\"/>",
                                    m_maps.clipProjectItem_To_MasterClip[m_item.id]);
            setStringBetweenIfFound(line, "<ID>", "</ID>", m_maps.clipProjectItem_To_ID[m_item.id]);
        }
        m_masterClip.check(line);
        if (m_masterClip.inside)
        {
            // Any line inside a master clip that contains "Clip " and an ObjectRef counts as a
            // clip reference; file order is kept, so mediaPathOf tries clips in that order.
            if (holds(line, "Clip "))
                appendBetween(line, "ObjectRef=\"", "\"/>", m_maps.masterClip_To_Clips, m_masterClip.id);
            setStringBetweenIfFound(line, "<VideoComponentChain ObjectRef=\"", "\"/>",
                                    m_maps.masterClip_To_VideoComponentChain[m_masterClip.id]);
        }
        m_videoClip.check(line);
        if (m_videoClip.inside)
            setStringBetweenIfFound(line, "<Source ObjectRef=\"", "\"/>",
                                    m_maps.videoClip_To_videoMediaSource[m_videoClip.id]);
        m_mediaSource.check(line);
        if (m_mediaSource.inside)
            setStringBetweenIfFound(line, "<Media ObjectURef=\"", "\"/>",
                                    m_maps.videoMediaSource_To_Media[m_mediaSource.id]);
        m_media.check(line);
        if (m_media.inside)
            setStringBetweenIfFound(line, "<FilePath>", "</FilePath>", m_maps.media_To_FilePath[m_media.id]);
        m_chain.check(line);
        // Only indexed component lines join a chain's list, in file order, which is the order
        // walkItem walks.
        if (m_chain.inside && holds(line, "<Component Index="))
            appendBetween(line, "ObjectRef=\"", "\"/>", m_maps.videoComponentChain_To_Component, m_chain.id);
        m_filter.check(line);
        if (m_filter.inside)
        {
            if (holds(line, "<Param Index="))
                appendBetween(line, "ObjectRef=\"", "\"/>", m_maps.videoFilterComponent_To_Param,
                              m_filter.id);
            setStringBetweenIfFound(line, "<MatchName>", "</MatchName>",
                                    m_maps.videoFilterComponent_To_matchName[m_filter.id]);
        }
        m_parameter.check(line);
        // Each field of a parameter's SSValue is filled from whichever line of the element carries
        // it, so one SSValue gathers all of them.
        if (m_parameter.inside)
            takeParameter(line, m_maps.videoComponentParam_To_NameValue[m_parameter.id]);
        m_root.check(line);
        m_bin.check(line);
        // Root and bin items share one handler.
        if (m_root.inside || m_bin.inside)
            takeBinLine(line);
    }

private:
    static void takeParameter(const std::string& line, SSValue& value)
    {
        setStringBetweenIfFound(line, "<Name>", "</Name>", value.name);
        // The value is the text between this fixed keyframe prefix and suffix; a keyframe written
        // in any other form leaves value empty, and walkItem then drops the parameter.
        setStringBetweenIfFound(line, "<StartKeyframe>-91445760000000000,", ",0,0,0,0,0,0</StartKeyframe>",
                                value.value);
        setStringBetweenIfFound(line, "<ParameterID>", "</ParameterID>", value.id);
        setStringBetweenIfFound(line, "<ParameterControlType>", "</ParameterControlType>", value.type);
        setStringBetweenIfFound(line, "<LowerBound>", "</LowerBound>", value.lowerBound);
        setStringBetweenIfFound(line, "<UpperBound>", "</UpperBound>", value.upperBound);
    }

    void takeBinLine(const std::string& line)
    {
        if (m_root.inside)
            setStringBetweenIfFound(line, "<ID>", "</ID>", m_maps.binProjectItem_To_ID[m_root.id]);
        if (m_bin.inside)
            setStringBetweenIfFound(line, "<ID>", "</ID>", m_maps.binProjectItem_To_ID[m_bin.id]);
        // When a root item and a bin are both open, the placement is credited to the root.
        const std::string& binId = m_root.inside ? m_root.id : m_bin.id;
        // Only item reference lines are placed; other lines only supply the bin's ID above.
        if (!holds(line, "Item "))
            return;
        const std::string indexText = getStringBetween(line, "Index=\"", "\"/>");
        const std::string reference = getStringBetween(line, "ObjectURef=\"", "\"/>");
        if (indexText.empty() || reference.empty())
            return;
        // The index text runs up to the tag end, so it can still hold the reference attribute;
        // leadingInteger keeps only the leading number.
        const std::optional<int32_t> index = leadingInteger(indexText);
        if (!index)
            DN_LOG(LogLevel::Err, kFunction,
                   L"When getting projectItem index from Bin - Impossible to convert index to Str. Str : " +
                       corvanta::text::utf8ToWide(indexText) + L" Bin ID : " +
                       corvanta::text::utf8ToWide(m_bin.id));
        // A later line for the same reference overwrites the earlier placement; an unreadable
        // index is logged above and stored as -1.
        m_maps.projectItem_To_binProjectItemAndIndex[reference] = BinIndex{binId, index.value_or(-1)};
    }

    ProjectMaps& m_maps;
    Tracked m_item{"<ClipProjectItem ", "</ClipProjectItem>", "ObjectUID=\""};
    Tracked m_masterClip{"<MasterClip ", "</MasterClip>", "ObjectUID=\""};
    Tracked m_videoClip{"<VideoClip ", "</VideoClip>", "ObjectID=\""};
    Tracked m_mediaSource{"<VideoMediaSource ", "</VideoMediaSource>", "ObjectID=\""};
    Tracked m_media{"<Media ", "</Media>", "ObjectUID=\""};
    Tracked m_chain{"<VideoComponentChain ", "</VideoComponentChain>", "ObjectID=\""};
    Tracked m_filter{"<VideoFilterComponent ", "</VideoFilterComponent>", "ObjectID=\""};
    Tracked m_parameter{"<VideoComponentParam ", "</VideoComponentParam>", "ObjectID=\""};
    Tracked m_root{"<RootProjectItem ", "</RootProjectItem>", "ObjectUID=\""};
    Tracked m_bin{"<BinProjectItem ", "</BinProjectItem>", "ObjectUID=\""};
};

// Outcome of walking every clip item: the .braw path and the kept values for each item, the items
// whose chain held both effects, and whether either effect situation arose anywhere in the
// project.
struct WalkResult
{
    TextMap ID_To_FilePath;
    std::map<std::string, std::vector<SSValue>> ID_To_SSValues;
    std::set<std::string> itemsWithBoth;
    bool ownEffectSeen = false;
    bool bothSeen = false;
};

// Follows the master clip to its clips, each clip to its media source, the source to its media and
// the media to its file path. It returns the first path, in clip order, that is a .braw path, or
// empty when every chain of references breaks or no path qualifies.
std::string mediaPathOf(const ProjectMaps& maps, const std::string& masterClip)
{
    if (masterClip.empty())
        return {};
    const auto clips = maps.masterClip_To_Clips.find(masterClip);
    if (clips == maps.masterClip_To_Clips.end())
        return {};
    for (const std::string& clip : clips->second)
    {
        const std::string* source = lookup(maps.videoClip_To_videoMediaSource, clip);
        const std::string* media = source ? lookup(maps.videoMediaSource_To_Media, *source) : nullptr;
        const std::string* path = media ? lookup(maps.media_To_FilePath, *media) : nullptr;
        if (path != nullptr && isBrawPath(*path))
            return *path;
    }
    return {};
}

void walkItem(const ProjectMaps& maps, const std::string& item, const std::string& masterClip,
              WalkResult& result, ComponentDeletionMap& deletionMap)
{
    // mediaPathOf already returns empty for an empty master clip, so computing the path before
    // this check changes nothing.
    const std::string mediaPath = mediaPathOf(maps, masterClip);
    if (masterClip.empty())
        return;
    const std::string* chain = lookup(maps.masterClip_To_VideoComponentChain, masterClip);
    // A chain entry can exist yet be empty, since entries are created for every line inside a
    // master clip.
    if (chain == nullptr || chain->empty())
        return;
    const auto components = maps.videoComponentChain_To_Component.find(*chain);
    if (components == maps.videoComponentChain_To_Component.end())
        return;
    bool ownSeen = false;
    bool cameraSeen = false;
    std::string ownComponent;
    auto markBoth = [&](const std::string& component)
    {
        deletionMap[*chain].push_back(component);
        result.itemsWithBoth.insert(item);
        result.bothSeen = true;
    };
    for (const std::string& component : components->second)
    {
        const auto parameters = maps.videoFilterComponent_To_Param.find(component);
        const std::string* matchName = lookup(maps.videoFilterComponent_To_matchName, component);
        // Components without a parameter list or match name cannot be recognised as either effect
        // and are skipped.
        if (component.empty() || parameters == maps.videoFilterComponent_To_Param.end() ||
            matchName == nullptr)
            continue;
        if (*matchName == kBmdSourceEffect)
        {
            result.ID_To_FilePath[item] = mediaPath;
            // The entry is created even when no parameter survives; writeDocument then logs the
            // item and leaves it out.
            std::vector<SSValue>& kept = result.ID_To_SSValues[item];
            for (const std::string& parameter : parameters->second)
            {
                if (parameter.empty())
                    continue;
                const auto value = maps.videoComponentParam_To_NameValue.find(parameter);
                if (value == maps.videoComponentParam_To_NameValue.end())
                    continue;
                const SSValue& v = value->second;
                // A parameter is kept only if it has a value and either a name or control type
                // "4".
                if (!v.value.empty() && (!v.name.empty() || v.type == "4"))
                    kept.push_back(v);
            }
            // The deletion is queued whichever effect comes first: with chain [own A, camera B], A
            // is queued when B is reached; with [camera B, own A], A is queued when it is reached.
            if (ownSeen)
                markBoth(ownComponent);
            cameraSeen = true;
        }
        else if (*matchName == kOwnSourceEffect)
        {
            // Only the most recent own component is remembered, for a camera effect that comes
            // after it.
            ownComponent = component;
            result.ownEffectSeen = true;
            ownSeen = true;
            if (cameraSeen)
                markBoth(component);
        }
    }
}

// Lengths are passed explicitly because a string_view need not end in a null character.
void writeString(JsonStreamFile::Writer& writer, std::string_view key, std::string_view value)
{
    writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

void writeInt(JsonStreamFile::Writer& writer, std::string_view key, int32_t value)
{
    writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    writer.Int(value);
}

void writeKey(JsonStreamFile::Writer& writer, const std::string& key)
{
    writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

// Written as it is produced: the document is about as large as the project's identifiers.
void writeDocument(JsonStreamFile::Writer& writer, const ProjectMaps& maps, const WalkResult& result)
{
    // Shape: two 0/1 flags; "bmdSourceSettings" mapping each item to its ssValues (keyed by
    // parameter id), filePath, ID and a 0/1 both-plugins flag; "projectItemKeyToBinIndex" mapping
    // references to a binKey and index; and "binKeyToID". All keys come out in std::map order.
    writer.StartObject();
    writeInt(writer, "corvantaSourceSettingsDetected", result.ownEffectSeen ? 1 : 0);
    writeInt(writer, "bothPluginsOnSameProjectItemDetected", result.bothSeen ? 1 : 0);

    writeKey(writer, "bmdSourceSettings");
    writer.StartObject();
    for (const auto& [item, values] : result.ID_To_SSValues)
    {
        if (values.empty())
        {
            DN_LOG(LogLevel::Err, kFunction,
                   L"Id : " + corvanta::text::utf8ToWide(item) + L" has no ssValue !");
            continue;
        }
        writeKey(writer, item);
        writer.StartObject();
        writeKey(writer, "ssValues");
        writer.StartObject();
        for (const SSValue& value : values)
        {
            writeKey(writer, value.id);
            writer.StartObject();
            writeString(writer, "name", value.name);
            writeString(writer, "value", value.value);
            writeString(writer, "type", value.type);
            writeString(writer, "lowerBound", value.lowerBound);
            writeString(writer, "upperBound", value.upperBound);
            writer.EndObject();
        }
        writer.EndObject();
        const auto path = result.ID_To_FilePath.find(item);
        // A missing path or clip-item ID is written as an empty string rather than left out, so
        // every item object has the same fields.
        writeString(writer, "filePath", path == result.ID_To_FilePath.end() ? "" : path->second);
        const auto id = maps.clipProjectItem_To_ID.find(item);
        writeString(writer, "ID", id == maps.clipProjectItem_To_ID.end() ? "" : id->second);
        writeInt(writer, "itemHadBothSSPlugins", result.itemsWithBoth.count(item) != 0 ? 1 : 0);
        writer.EndObject();
    }
    writer.EndObject();

    writeKey(writer, "projectItemKeyToBinIndex");
    writer.StartObject();
    for (const auto& [reference, binIndex] : maps.projectItem_To_binProjectItemAndIndex)
    {
        writeKey(writer, reference);
        writer.StartObject();
        writeString(writer, "binKey", binIndex.binKey);
        writeInt(writer, "index", binIndex.index);
        writer.EndObject();
    }
    writer.EndObject();

    writeKey(writer, "binKeyToID");
    writer.StartObject();
    for (const auto& [bin, id] : maps.binProjectItem_To_ID)
        writeString(writer, bin, id);
    writer.EndObject();
    writer.EndObject();
}
} // namespace

// ProjectMaps lives on the heap so the header can only forward-declare it; the destructor is
// defined here, where the type is complete, as unique_ptr requires.
BmdProjectScan::BmdProjectScan() : m_maps(std::make_unique<ProjectMaps>()) {}

BmdProjectScan::~BmdProjectScan() = default;

ResultStatus BmdProjectScan::scan(XmlLineReader& in, const std::function<float()>& progress)
{
    // The trackers' open-element state lives only for this call, while the maps build up in
    // m_maps.
    LinePass pass(*m_maps);
    std::string line;
    XmlLineRead read;
    while ((read = in.next(line)) == XmlLineRead::Line)
    {
        pass.take(line);
        // The scan fills the first half of the overall percentage: a progress of 0.4 is shown as
        // 20.
        writeProgress(progress() * 50.0f, false);
    }
    // Reaching the end of input counts as success; a read failure returns the reader's own failure
    // status.
    return read == XmlLineRead::Failed ? in.failure() : ResultStatus{};
}

ResultStatus BmdProjectScan::write(const std::wstring& jsonPath, ComponentDeletionMap& deletionMap)
{
    const ProjectMaps& maps = *m_maps;
    logMap1("clipProjectItem_To_ID", maps.clipProjectItem_To_ID);
    logMap1("clipProjectItem_To_MasterClip", maps.clipProjectItem_To_MasterClip);
    logMap2("masterClip_To_Clips", maps.masterClip_To_Clips);
    logMap1("videoClip_To_videoMediaSource", maps.videoClip_To_videoMediaSource);
    logMap1("videoMediaSource_To_Media", maps.videoMediaSource_To_Media);
    logMap1("media_To_FilePath", maps.media_To_FilePath);
    logMap1("masterClip_To_VideoComponentChain", maps.masterClip_To_VideoComponentChain);
    logMap2("videoComponentChain_To_Component", maps.videoComponentChain_To_Component);
    logMap2("videoFilterComponent_To_Param", maps.videoFilterComponent_To_Param);
    logMap1("videoFilterComponent_To_matchName", maps.videoFilterComponent_To_matchName);
    logMap3("videoComponentParam_To_NameValue", maps.videoComponentParam_To_NameValue);
    logMap1("binProjectItem_To_ID", maps.binProjectItem_To_ID);
    logMap4("projectItem_To_binProjectItemAndIndex", maps.projectItem_To_binProjectItemAndIndex);

    WalkResult result;
    // Items with an empty identifier are skipped; they come from lines read while no item id was
    // known.
    for (const auto& [item, masterClip] : maps.clipProjectItem_To_MasterClip)
        if (!item.empty())
            walkItem(maps, item, masterClip, result, deletionMap);

    logMap1("ID_To_FilePath", result.ID_To_FilePath);
    logMap5("ID_To_SSValues", result.ID_To_SSValues);
    logMap2("videoFilterComponent_ToDeleteIn_VideoFilterComponentChain", deletionMap);
    // Relating the maps ends at 50, and the JSON write moves progress on to 54.
    writeProgress(50.0f, false);
    DN_LOG(LogLevel::Info, kFunction, L"Let s fill the JSON now");

    JsonStreamFile json(jsonPath);
    writeDocument(json.writer(), maps, result);
    writeProgress(54.0f, false);
    std::fflush(stdout);
    // By this point deletionMap is already filled, even if the commit fails.
    if (json.commit().failed)
    {
        DN_LOG(LogLevel::Err, kFunction, L"Impossible to write JSON File");
        return makeFailure(L"Impossible to write JSON File");
    }
    DN_LOG(LogLevel::Info, kFunction, L"JSON Saved with success");
    return ResultStatus{};
}

ResultStatus getProjectItemsBRAWSourceSettings_from_BMDProject(const std::wstring& xmlPath,
                                                               const std::wstring& jsonPath,
                                                               ComponentDeletionMap& deletionMap)
{
    DN_LOG(LogLevel::Info, kFunction, L"Opening In XML Stream");
    XmlLineReader in(xmlPath, true);
    if (!in.isOpen())
        return makeFailure(L"Impossible to open In XML Stream");
    DN_LOG(LogLevel::Info, kFunction, L"XML is now opened");
    BmdProjectScan scan;
    // Progress is the reader's position over the total size, rising from 0 to 1 as the file is
    // read.
    const float size = static_cast<float>(in.size());
    const ResultStatus scanned = scan.scan(in, [&] { return static_cast<float>(in.position()) / size; });
    // A failed scan returns before write, so no JSON is written and deletionMap stays untouched.
    return scanned.failed ? scanned : scan.write(jsonPath, deletionMap);
}
