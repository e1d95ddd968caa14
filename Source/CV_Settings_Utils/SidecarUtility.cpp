/*
 * Moves the RAW settings between a clip's attributes and a sidecar's JSON. On reading,
 * readSidecarFile maps the load outcome to a SidecarReadResult. readRawParamsFromJson then walks
 * kRawKeys, whose target functions point each key at a field of the clip or frame attributes, and
 * getValueAndActiveState stores the value and sets the key's mask bit. On writing,
 * writeRawParamsToJson renders the same table through valueOf and setValueAndActiveState.
 * writeSidecarFromPrefs splices that text behind the file's other members, copied byte for byte,
 * and checks its size and JSON validity before the single write.
 */
#include "SidecarUtility.h"

#include "AtomicFile.h"
#include "JsonText.h"
#include "LutUtility.h"
#include "RecordText.h"
#include "StringUtils.h"
#include "dnLogging.h"
#include "os/Text.h"

#include <algorithm>
#include <array>
#include <limits>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdexcept>

namespace
{
using corvanta::records::fieldText;

// One row of the key table. target returns where the key's value lives in whatever pair it is
// given, so the same row serves the prefs' attributes when reading and a copy of them when
// writing.
struct RawKey
{
    std::string_view key;
    RawParam param;
    // True for keys stored as an object of one value per timecode; the reader takes only that
    // object's first member.
    bool perFrame;
    RawValueTarget (*target)(ClipAttributes& clip, FrameAttributes& frame);
};

// In read order; the write order moves "post_3dlut_mode" up behind "highlight_recovery".
const std::array<RawKey, 18> kRawKeys = {{
    {"tone_curve_saturation", RawParam::Saturation, false,
     [](ClipAttributes& c, FrameAttributes&) -> RawValueTarget { return &c.gammaControls.saturation; }},
    {"tone_curve_contrast", RawParam::Contrast, false,
     [](ClipAttributes& c, FrameAttributes&) -> RawValueTarget { return &c.gammaControls.contrast; }},
    {"tone_curve_midpoint", RawParam::Midpoint, false,
     [](ClipAttributes& c, FrameAttributes&) -> RawValueTarget { return &c.gammaControls.midpoint; }},
    {"tone_curve_highlights", RawParam::Highlights, false,
     [](ClipAttributes& c, FrameAttributes&) -> RawValueTarget { return &c.gammaControls.highlights; }},
    {"tone_curve_shadows", RawParam::Shadows, false,
     [](ClipAttributes& c, FrameAttributes&) -> RawValueTarget { return &c.gammaControls.shadows; }},
    {"tone_curve_white_level", RawParam::WhiteLevel, false,
     [](ClipAttributes& c, FrameAttributes&) -> RawValueTarget { return &c.gammaControls.whiteLevel; }},
    {"tone_curve_black_level", RawParam::BlackLevel, false,
     [](ClipAttributes& c, FrameAttributes&) -> RawValueTarget { return &c.gammaControls.blackLevel; }},
    {"tone_curve_video_black_level", RawParam::UseVideoBlackLevel, false,
     [](ClipAttributes& c, FrameAttributes&) -> RawValueTarget
     { return &c.gammaControls.useVideoBlackLevel; }},
    {"viewing_gamma", RawParam::Gamma, false,
     [](ClipAttributes& c, FrameAttributes&) -> RawValueTarget {
         // 64 is the capacity handed to the UTF-16 copy, so a longer gamma name keeps its first 63
         // units.
         return RawTextField{c.gamma, 64};
     }},
    {"viewing_gamut", RawParam::Gamut, false,
     [](ClipAttributes& c, FrameAttributes&) -> RawValueTarget {
         return RawTextField{c.gamut, 64};
     }},
    {"gamut_compression_enable", RawParam::GamutCompression, false,
     [](ClipAttributes& c, FrameAttributes&) -> RawValueTarget { return &c.gamutCompressionEnabled; }},
    {"viewing_bmdgen", RawParam::ColorScience, false,
     [](ClipAttributes& c, FrameAttributes&) -> RawValueTarget { return &c.colorScienceVersion; }},
    {"highlight_recovery", RawParam::HighlightRecovery, false,
     [](ClipAttributes& c, FrameAttributes&) -> RawValueTarget { return &c.highlightRecovery; }},
    {"exposure", RawParam::Exposure, true,
     [](ClipAttributes&, FrameAttributes& f) -> RawValueTarget { return &f.exposure; }},
    {"white_balance_kelvin", RawParam::ColorTemp, true,
     [](ClipAttributes&, FrameAttributes& f) -> RawValueTarget { return &f.colorTemp; }},
    {"white_balance_tint", RawParam::Tint, true,
     [](ClipAttributes&, FrameAttributes& f) -> RawValueTarget { return &f.tint; }},
    {"iso", RawParam::ISO, true,
     [](ClipAttributes&, FrameAttributes& f) -> RawValueTarget { return &f.iso; }},
    {"post_3dlut_mode", RawParam::LUT, false,
     [](ClipAttributes& c, FrameAttributes&) -> RawValueTarget {
         // A LUT mode text keeps at most 11 units.
         return RawTextField{c.lutMode, 12};
     }},
}};
// Indices into kRawKeys, each used exactly once; placing 17 after 12 puts "post_3dlut_mode" right
// behind "highlight_recovery" in the written file.
constexpr std::array<size_t, 18> kWriteOrder = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 17, 13, 14, 15, 16};

// No row of the table writes this key; when another member of this name holds a string, the merged
// text goes through rewriteLutMembers.
constexpr std::string_view kLutDataKey = "post_3dlut_sidecar_data";

// "exposure" gives "cv_exposure_active"; a key that already starts with "cv_" gets no second
// prefix, so "cv_x" gives "cv_x_active".
std::string companionKey(std::string_view key)
{
    const std::string base = key.starts_with("cv_") ? std::string(key) : "cv_" + std::string(key);
    return base + "_active";
}

// A JSON number written with a fraction or exponent, such as 1.0, is a double to rapidjson and
// fails here, as do true and false.
bool isInteger(const rapidjson::Value& value)
{
    return value.IsInt64() || value.IsUint64();
}

bool isNonZeroInteger(const rapidjson::Value& value)
{
    // Needs an integer. The unsigned test comes first because a value above the int64 range is
    // only a Uint64, while a negative one is only an Int64.
    return value.IsUint64() ? value.GetUint64() != 0 : value.GetInt64() != 0;
}

void setBit(uint32_t& mask, RawParam bit, bool on)
{
    const uint32_t flag = rawParamBit(bit);
    mask = on ? (mask | flag) : (mask & ~flag);
}

// Logs the whole document text, not just the key that failed.
void logSyntaxError(const JsonFile& json)
{
    DN_LOG(LogLevel::Err, "getValueAndActiveState",
           L"Reading Sidecar BRAW Syntax error - Json : " + corvanta::text::utf8ToWide(json.text()));
}

// What a key of the target's kind must hold, in the user's words.
std::wstring expectedValue(const RawValueTarget& target)
{
    // One overload per alternative of RawValueTarget, so std::visit fails to compile if a kind is
    // added without its wording.
    struct Expected
    {
        std::wstring operator()(float*) const { return L"a number"; }
        std::wstring operator()(uint16_t*) const { return L"a whole number from 0 to 65535"; }
        std::wstring operator()(uint32_t*) const { return L"a whole number from 0 to 4294967295"; }
        std::wstring operator()(int16_t*) const { return L"a whole number from -32768 to 32767"; }
        std::wstring operator()(uint8_t*) const { return L"a whole number, 0 or 1"; }
        std::wstring operator()(const RawTextField&) const { return L"a text in UTF-8"; }
    };
    return std::visit(Expected{}, target);
}

// The value as the file has it, cut short: a LUT text can be megabytes long.
std::wstring valueText(const rapidjson::Value& value)
{
    constexpr size_t kMaxShown = 32;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    std::string text(buffer.GetString(), buffer.GetSize());
    if (text.size() > kMaxShown)
    {
        size_t cut = kMaxShown;
        // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands on the start of a
        // character. If byte 32 is the second byte of a two-byte character, cut becomes 31 and
        // that character is dropped whole. text[32] exists because the size exceeds 32.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
        text += "...";
    }
    return corvanta::text::utf8ToWide(text);
}

// The first refusal of a read, naming the key and what it held, so the user can find it in the file.
void noteWrongValue(std::wstring* problem, std::string_view key, const std::wstring& held,
                    const std::wstring& expected)
{
    // Null means the caller wants no description. A filled one keeps the first refusal, since
    // readRawParamsFromJson goes on through all 18 keys.
    if (problem == nullptr || !problem->empty())
        return;
    *problem = L"\"" + corvanta::text::utf8ToWide(key) + L"\" holds " + held + L" where " + expected +
               L" is expected";
}

// Stores the value when its JSON type fits the target's kind; false for a wrong type.
bool storeValue(const rapidjson::Value& value, const RawValueTarget& target)
{
    // A refused value returns false before writing, so the field keeps what it held before the
    // read.
    struct Store
    {
        const rapidjson::Value& value;

        bool operator()(float* field) const
        {
            // Integers count as numbers, so "exposure": 2 is taken as 2.0f; 1e39 becomes about
            // 3.4028235e38.
            if (!value.IsNumber())
                return false;
            // A number beyond the float range would be undefined as a float; the nearest float is taken.
            constexpr double kMax = std::numeric_limits<float>::max();
            *field = static_cast<float>(std::clamp(value.GetDouble(), -kMax, kMax));
            return true;
        }
        // An integer beyond the field's range is refused like a wrong type: stored, it would wrap into
        // another, valid-looking value.
        bool operator()(uint16_t* field) const
        {
            // IsUint covers 0 to 4294967295; 70000 is refused here rather than stored as 4464.
            if (!value.IsUint() || value.GetUint() > std::numeric_limits<uint16_t>::max())
                return false;
            *field = static_cast<uint16_t>(value.GetUint());
            return true;
        }
        bool operator()(uint32_t* field) const
        {
            // A negative number or one above 4294967295 fails IsUint and is refused.
            if (!value.IsUint())
                return false;
            *field = value.GetUint();
            return true;
        }
        bool operator()(int16_t* field) const
        {
            // IsInt admits the whole int32 range, so the int16 bounds are checked here: -40000 is
            // refused.
            if (!value.IsInt() || value.GetInt() < std::numeric_limits<int16_t>::min() ||
                value.GetInt() > std::numeric_limits<int16_t>::max())
                return false;
            *field = static_cast<int16_t>(value.GetInt());
            return true;
        }
        bool operator()(uint8_t* flag) const
        {
            // Any integer is accepted and reduced to 0 or 1, so 5 and -1 both give 1. A JSON true
            // or false is no integer and is refused.
            if (!isInteger(value))
                return false;
            *flag = isNonZeroInteger(value) ? 1 : 0;
            return true;
        }
        bool operator()(const RawTextField& field) const
        {
            if (!value.IsString())
                return false;
            std::wstring text;
            try
            {
                // utf8ToWString throws std::range_error on bytes that are not UTF-8; the catch
                // turns that into a refusal.
                text = utf8ToWString(std::string_view(value.GetString(), value.GetStringLength()));
            }
            catch (const std::range_error&)
            {
                return false;
            }
            // An empty string returns true without touching the field, so the field keeps its
            // earlier text while the key still counts as read.
            if (!text.empty())
                corvanta::text::copyToUtf16Field(text, field.data, field.capacity);
            return true;
        }
    };
    return std::visit(Store{value}, target);
}

// The reverse of storeValue: reads the field back as a RawValue for writing, with a flag becoming
// a bool.
RawValue valueOf(const RawValueTarget& target)
{
    struct Read
    {
        RawValue operator()(float* field) const { return *field; }
        RawValue operator()(uint16_t* field) const { return *field; }
        RawValue operator()(uint32_t* field) const { return *field; }
        RawValue operator()(int16_t* field) const { return *field; }
        RawValue operator()(uint8_t* flag) const { return *flag != 0; }
        RawValue operator()(const RawTextField& field) const
        {
            // The text ends at the first NUL, or at capacity when none is found.
            const char16_t* end = std::find(field.data, field.data + field.capacity, u'\0');
            return corvanta::text::utf16ToWide(std::u16string_view(field.data, end - field.data));
        }
    };
    return std::visit(Read{}, target);
}

void addValue(JsonFile& json, rapidjson::Value& object, std::string_view key, const RawValue& value)
{
    struct Add
    {
        JsonFile& json;
        rapidjson::Value& object;
        std::string_view key;

        void operator()(float v) const { json.addFloat(object, key, v); }
        void operator()(uint16_t v) const { json.addUint(object, key, v); }
        void operator()(uint32_t v) const { json.addUint(object, key, v); }
        void operator()(int16_t v) const { json.addInt(object, key, v); }
        // A flag is written as the integer 0 or 1 so that the reader's flag overload takes it
        // back; a JSON boolean would be refused.
        void operator()(bool v) const { json.addUint(object, key, v ? 1 : 0); }
        void operator()(const std::wstring& v) const { json.addWString(object, key, v); }
    };
    std::visit(Add{json, object, key}, value);
}
} // namespace

// The value is stored whenever its type fits, even when a companion of 0 then clears the bit. A
// companion that is present but not an integer is ignored without an error, and the bit then
// follows whether the value was read.
void getValueAndActiveState(std::string_view key, RawParam bit, const JsonFile& json, int& errorCode,
                            uint32_t& mask, RawValueTarget target, bool perFrame, std::wstring* problem)
{
    const rapidjson::Value& root = json.document();
    const rapidjson::Value* companion = findJsonMember(root, companionKey(key));
    const bool companionDecides = companion != nullptr && isInteger(*companion);

    const rapidjson::Value* member = findJsonMember(root, key);
    bool read = false;
    bool wrongType = false;
    if (member != nullptr)
    {
        const rapidjson::Value* value = member;
        // Only the first member of the object is used, whatever timecode names it. An empty object
        // leaves value null and counts as a wrong type.
        if (perFrame)
        {
            // Reached only when the key is present, whatever its value holds.
            if (std::holds_alternative<uint8_t*>(target) || std::holds_alternative<RawTextField>(target))
                throw std::runtime_error("Error - Impossible to query BoolInt in Object - Unsupported");
            // A value that is no object is still offered to storeValue below. A bare number
            // therefore reaches a float field and sets the bit, while the result stays
            // kSidecarWrongType.
            if (!member->IsObject())
            {
                logSyntaxError(json);
                errorCode = kSidecarWrongType;
                noteWrongValue(problem, key, valueText(*member), L"an object of one value per timecode");
            }
            else
                value = member->MemberCount() == 0 ? nullptr : &member->MemberBegin()->value;
        }
        read = value != nullptr && storeValue(*value, target);
        wrongType = !read;
        if (wrongType)
            noteWrongValue(problem, key, value != nullptr ? valueText(*value) : L"an empty object",
                           expectedValue(target));
    }
    // An absent key can set its bit only through an integer companion: "cv_iso_active": 1 with no
    // "iso" sets the ISO bit and leaves iso as it was.
    setBit(mask, bit, companionDecides ? isNonZeroInteger(*companion) : read);
    if (wrongType)
    {
        logSyntaxError(json);
        errorCode = kSidecarWrongType;
    }
}

// errorCode only ever moves from kSidecarRead to kSidecarWrongType, so one bad key does not stop
// the others, and fields already stored stay stored.
int readRawParamsFromJson(const JsonFile& json, ClipAttributes& clip, FrameAttributes& frame, uint32_t& mask,
                          std::wstring* problem)
{
    int errorCode = kSidecarRead;
    for (const RawKey& key : kRawKeys)
        getValueAndActiveState(key.key, key.param, json, errorCode, mask, key.target(clip, frame),
                               key.perFrame, problem);
    return errorCode;
}

int readSidecarFile(const std::wstring& path, SharedPrefs& prefs)
{
    std::wstring problem;
    return readSidecarFile(path, prefs, problem);
}

int readSidecarFile(const std::wstring& path, SharedPrefs& prefs, std::wstring& problem)
{
    problem.clear();
    JsonFile json;
    const int loaded = json.load(path);
    switch (loaded)
    {
    case kJsonSuccess:
        break;
    case kJsonInvalid:
    {
        // judgeJsonText splits unparsable text into two cases. A reason means valid JSON beyond
        // the reader's limits (kSidecarUnreadableJson); no reason means text that is not JSON.
        const JsonTextVerdict verdict = judgeJsonText(json.text());
        problem = unreadableJsonReason(verdict);
        return problem.empty() ? kSidecarInvalidJson : kSidecarUnreadableJson;
    }
    case kJsonFileMissing:
        return kSidecarMissing;
    case kJsonFileUnreadable:
        return kSidecarUnreadable;
    case kJsonFileTooLarge:
        return kSidecarTooLarge;
    default:
        // Any load code not named above throws rather than being mapped.
        throw std::runtime_error("Weird Error returned from Sidecar after reading the file : " +
                                 std::to_string(loaded));
    }
    // Valid JSON that is not an object (a list, a number) holds no member at all.
    if (!json.document().IsObject())
        return kSidecarInvalidJson;
    // The mask is discarded, because this caller needs only the attribute fields.
    uint32_t mask = 0;
    return readRawParamsFromJson(json, prefs.clipAttributes, prefs.frameAttributes, mask, &problem);
}

// Each member is removed before it is added, which puts it at the end of the document. Successive
// calls therefore give the written file kWriteOrder's order.
void setValueAndActiveState(std::string_view key, RawParam bit, JsonFile& json, uint32_t mask,
                            const RawValue& value, bool perFrame, std::string_view timecode,
                            bool withCompanion)
{
    rapidjson::Document& root = json.document();
    if (withCompanion)
    {
        const std::string companion = companionKey(key);
        json.removeMember(root, companion);
        // The companion is 1 when the key's bit is set in mask, otherwise 0.
        json.addUint(root, companion, (mask & rawParamBit(bit)) != 0 ? 1 : 0);
    }
    json.removeMember(root, key);
    if (!perFrame)
    {
        addValue(json, root, key, value);
        return;
    }
    rapidjson::Value frames(rapidjson::kObjectType);
    addValue(json, frames, timecode, value);
    // The name is copied into the document's allocator because key points at storage the document
    // does not own. AddMember then moves frames, leaving the local object null.
    rapidjson::Value name(key.data(), static_cast<rapidjson::SizeType>(key.size()), root.GetAllocator());
    root.AddMember(name, frames, root.GetAllocator());
}

void writeRawParamsToJson(JsonFile& json, const ClipAttributes& clip, const FrameAttributes& frame,
                          uint32_t mask, bool withCompanions)
{
    // Copies are needed because the table's target functions take non-const attributes. valueOf
    // only reads through the copies.
    ClipAttributes clipValues = clip;
    FrameAttributes frameValues = frame;
    // Frame keys are named by the timecode; UTF-8 keeps any character of it valid in the file.
    const std::string timecode = wstringToUtf8(corvanta::records::fieldToWide(frame.timecode));
    for (const size_t index : kWriteOrder)
    {
        const RawKey& key = kRawKeys[index];
        setValueAndActiveState(key.key, key.param, json, mask, valueOf(key.target(clipValues, frameValues)),
                               key.perFrame, timecode, withCompanions);
    }
}

namespace
{
// Backups are numbered rather than replaced: "<path>.bak", then "<path>.bak.1" and so on.
constexpr int kMaxSidecarBackups = 100;

// Only the 18 key names match. Companions such as "cv_exposure_active" and the LUT data key pass
// through as other members.
bool isRawKey(std::string_view name)
{
    return std::any_of(kRawKeys.begin(), kRawKeys.end(),
                       [name](const RawKey& key) { return key.key == name; });
}

int refuse(std::wstring& reason, const std::wstring& text)
{
    DN_LOG(LogLevel::Err, "writeSidecarFromPrefs", text);
    reason = text;
    return kSidecarWriteFailed;
}

// Keeps the user's bytes beside the file under a name no earlier backup holds.
ResultStatus keepBackup(const std::wstring& path, std::string_view bytes)
{
    // Tries "<path>.bak", then ".bak.1" up to ".bak.99". The first name that did not already exist
    // ends the search with that write's result, success or failure; a name that exists is left
    // alone and the next one is tried.
    for (int number = 0; number < kMaxSidecarBackups; ++number)
    {
        const std::wstring name = path + L".bak" + (number == 0 ? L"" : L"." + std::to_wstring(number));
        bool existed = false;
        const ResultStatus kept = writeNewFileAtomically(name, bytes, existed);
        if (!existed)
            return kept;
    }
    return makeFailure(L"every backup name up to " + path + L".bak." +
                       std::to_wstring(kMaxSidecarBackups - 1) + L" is taken");
}

// Our keys as the pretty writer lays out first-level members, without the braces around them.
bool rawKeyMembers(const SharedPrefs& prefs, std::string& out)
{
    // Mask 0 and no companions: the mask only feeds companion members, so it has no effect here.
    JsonFile json;
    writeRawParamsToJson(json, prefs.clipAttributes, prefs.frameAttributes, 0, false);
    std::string text;
    if (!json.serialize(text))
        return false;
    // Relies on the serializer opening with "{" on its own line and closing with "\r\n}". For
    // "{\r\n    \"a\": 1\r\n}", first is 3 and the result is "    \"a\": 1".
    const size_t first = text.find('\n') + 1;
    const size_t last = text.rfind("\r\n}");
    out = text.substr(first, last - first);
    return true;
}
} // namespace

int writeSidecarFromPrefs(const std::wstring& path, const SharedPrefs& prefs)
{
    std::wstring reason;
    return writeSidecarFromPrefs(path, prefs, reason);
}

int writeSidecarFromPrefs(const std::wstring& path, const SharedPrefs& prefs, std::wstring& reason)
{
    reason.clear();
    std::string original;
    // A missing file is accepted: members stays empty, and the sidecar is created with only our
    // keys.
    const int read = readFileText(path, original);
    if (read == kJsonFileTooLarge)
        return refuse(reason, L"The sidecar is larger than " + std::to_wstring(kMaxJsonFileBytes >> 20) +
                                  L" MiB; it is left as it is : " + path);
    if (read != kJsonSuccess && read != kJsonFileMissing)
        return refuse(reason, L"The sidecar exists but cannot be read (it is no regular file or may not be "
                              L"read); it is left as it is : " +
                                  path);
    // A byte-order mark is not part of the document: its members are found, and written back, without it.
    const std::string_view body = withoutByteOrderMark(original);
    std::vector<JsonMemberSpan> members;
    // Members are kept only when the file was read, parses, and its root members could be located.
    const bool keepMembers =
        read == kJsonSuccess && isLoadableJsonText(body) && findRootMembers(body, members);
    // Valid JSON whose members cannot be found (a number or nesting the reader does not take, a root that is
    // a list) would go into the backup only, and the update would look like a success while it dropped the
    // other applications' members.
    if (read == kJsonSuccess && !keepMembers)
    {
        const JsonTextVerdict verdict = judgeJsonText(original);
        // A loadable text that still gave no members has a root that is no object; otherwise the
        // reason says what the reader does not take.
        const std::wstring unmergeable = verdict == JsonTextVerdict::Loadable ? L"a root that is no object"
                                                                              : unreadableJsonReason(verdict);
        // An empty reason means the text is not JSON at all. That is the only case that gets
        // replaced, and only after a backup.
        if (!unmergeable.empty())
            return refuse(reason,
                          L"The sidecar holds JSON that cannot be updated without losing part of it (" +
                              unmergeable + L"); it is left as it is : " + path);
        // The user's file is replaced by one holding only our keys: keep what it held beside it first.
        const ResultStatus kept = keepBackup(path, original);
        if (kept.failed)
            return refuse(reason, L"Sidecar is not valid JSON and could not be kept aside : " +
                                      std::wstring(kept.message));
    }

    std::string ours;
    if (!rawKeyMembers(prefs, ours))
        return refuse(reason,
                      L"A value of the settings cannot be written in JSON (not a number or infinite)");
    // Members of other applications go back exactly as they were read, in their order; ours follow them.
    std::string merged;
    // Allows about 8 bytes per member for the four-space indent and the ",\r\n".
    merged.reserve(original.size() + ours.size() + 8 * members.size() + 8);
    merged.append("{\r\n");
    bool hasLutData = false;
    for (const JsonMemberSpan& member : members)
    {
        // The file's own copies of our keys are dropped, so the fresh values written after them
        // are the only ones.
        if (isRawKey(member.name))
            continue;
        merged.append("    ").append(body.substr(member.start, member.end - member.start));
        merged.append(",\r\n");
        // Only a LUT data member holding a string triggers the per-line rewrite below.
        hasLutData = hasLutData || (member.name == kLutDataKey && member.valueIsString);
    }
    merged.append(ours).append("\r\n}");
    // Frees the original bytes early; body points into them and is not used after this.
    original = std::string();

    std::string text;
    // The merged text is whole by construction; the check below of what is written catches any slip.
    if (hasLutData && findRootMembers(merged, members))
    {
        const ResultStatus status = rewriteLutMembers(merged, members, text);
        if (status.failed)
        {
            DN_LOG(LogLevel::Err, "writeSidecarFromPrefs",
                   L"Error while Updating Sidecar Lut : " + std::wstring(status.message));
            reason = status.message;
            return kSidecarWriteFailed;
        }
        merged = std::string();
    }
    else
        text = std::move(merged);
    // The final text is held to the same limit the reader accepts; kMaxJsonFileBytes >> 20 gives
    // that limit in MiB.
    if (text.size() > kMaxJsonFileBytes)
        return refuse(reason, L"The updated sidecar would be larger than " +
                                  std::to_wstring(kMaxJsonFileBytes >> 20) + L" MiB; it is left as it is : " +
                                  path);
    // A last parse of exactly what will be written; a failure returns before the file is touched.
    if (!isLoadableJsonText(text))
        return refuse(reason, L"The updated sidecar would not be valid JSON; it is left as it is : " + path);
    // The first step that touches the file; every earlier refusal has already returned.
    const ResultStatus written = writeFileAtomically(path, text);
    if (written.failed)
        return refuse(reason, written.message);
    return kSidecarWritten;
}
