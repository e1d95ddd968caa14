/*
 * Turns a clip description into JSON with the rapidjson writer and parses it back with its DOM.
 * The description holds the clip's size, timing, settings, optional LUT, metadata, per-frame
 * settings, audio, failure switches and optional camera constants. Each writer emits the keys its
 * matching reader expects, so a description survives a round trip. Reading checks every field's
 * type, range, integer value and array size, and throws ClipError with a dotted path to the first
 * bad field. The fixed gamma and gamut name lists are also served here, although the reader never
 * checks against them.
 */
#include "braw/clip/ClipDescription.h"

#include "braw/clip/ClipError.h"

#include <array>
#include <cmath>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace corvanta::braw
{
namespace
{
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;
using Value = rapidjson::Value;

// Each index is a MetadataType value: the writer indexes by the enum and the reader turns the
// matching position back into it. Inserting a name anywhere but the end therefore changes how
// stored files read; for example "u16" sits at index 3.
constexpr std::array<const char*, 7> kTypeNames = {"i16", "i32", "u8", "u16", "u32", "float", "string"};
// Caps on what a descriptor may claim, so a damaged file cannot make us allocate without bound.
constexpr uint32_t kMaxMetadataItems = 4096;
constexpr uint32_t kMaxArrayItems = 65536;
// With this size the LUT value cap is 65 × 65 × 65 × 3, which is 823875 numbers.
constexpr uint32_t kMaxLutSize = 65;

// String items always write "value". Other items write "array" when marked as arrays, otherwise
// their first number, or 0.0 if they have none. The reader treats an item as an array when the
// "array" key is present, so an empty array item reads back as an array with no numbers.
void writeMetadata(Writer& w, const std::vector<MetadataItem>& items)
{
    w.StartArray();
    for (const MetadataItem& item : items)
    {
        w.StartObject();
        w.Key("key");
        w.String(item.key.c_str());
        w.Key("type");
        w.String(kTypeNames[static_cast<size_t>(item.type)]);
        if (item.type == MetadataType::String)
        {
            w.Key("value");
            w.String(item.text.c_str());
        }
        else if (item.isArray)
        {
            w.Key("array");
            w.StartArray();
            for (double n : item.numbers)
            {
                w.Double(n);
            }
            w.EndArray();
        }
        else
        {
            w.Key("value");
            w.Double(item.numbers.empty() ? 0.0 : item.numbers.front());
        }
        w.EndObject();
    }
    w.EndArray();
}

// videoBlackLevel goes out as an integer because the reader rejects fractions and values outside 0
// to 65535 for it.
void writeToneCurve(Writer& w, const ToneCurve& t)
{
    w.StartObject();
    w.Key("contrast");
    w.Double(t.contrast);
    w.Key("saturation");
    w.Double(t.saturation);
    w.Key("midpoint");
    w.Double(t.midpoint);
    w.Key("highlights");
    w.Double(t.highlights);
    w.Key("shadows");
    w.Double(t.shadows);
    w.Key("blackLevel");
    w.Double(t.blackLevel);
    w.Key("whiteLevel");
    w.Double(t.whiteLevel);
    w.Key("videoBlackLevel");
    w.Uint(t.videoBlackLevel);
    w.EndObject();
}

void writeStrings(Writer& w, const std::vector<std::string>& items)
{
    w.StartArray();
    for (const std::string& s : items)
    {
        w.String(s.c_str());
    }
    w.EndArray();
}

// readOnly is always written, although the reader treats it as optional. Each range is written as
// a two-number array, which is the only shape readConstants accepts.
void writeConstants(Writer& w, const CameraConstants& c)
{
    w.StartObject();
    w.Key("colorScienceVersions");
    w.StartArray();
    for (uint16_t v : c.colorScienceVersions)
    {
        w.Uint(v);
    }
    w.EndArray();
    w.Key("gamuts");
    writeStrings(w, c.gamuts);
    w.Key("gammas");
    writeStrings(w, c.gammas);
    w.Key("isoList");
    w.StartArray();
    for (uint32_t v : c.isoList)
    {
        w.Uint(v);
    }
    w.EndArray();
    w.Key("ranges");
    w.StartObject();
    for (const auto& [code, range] : c.ranges)
    {
        w.Key(code.c_str());
        w.StartArray();
        w.Double(range.first);
        w.Double(range.second);
        w.EndArray();
    }
    w.EndObject();
    w.Key("failingCalls");
    writeStrings(w, c.failingCalls);
    w.Key("readOnly");
    writeStrings(w, c.readOnly);
    w.EndObject();
}

// Builds the dotted field path used in error texts; for example "clip" and "gamma" give
// "clip.gamma".
std::string where(const char* context, const char* name)
{
    return std::string(context) + "." + name;
}

// Every required read goes through here, so a non-object parent and an absent key both become a
// ClipError naming the path.
const Value& member(const Value& object, const char* name, const char* context)
{
    if (!object.IsObject())
    {
        throw ClipError(std::string("Clip descriptor: ") + context + " is not an object");
    }
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd())
    {
        throw ClipError("Clip descriptor: " + where(context, name) + " is missing");
    }
    return it->value;
}

// Returns null when the key is absent, which lets the optional parts be skipped instead of
// throwing.
const Value* optionalMember(const Value& object, const char* name)
{
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// rapidjson turns both integers and reals into a double. The largest bound used by the callers is
// 1e15, which stays below 2^53, so whole numbers inside those bounds come through the double
// exactly.
double number(const Value& v, const std::string& what)
{
    if (!v.IsNumber())
    {
        throw ClipError("Clip descriptor: " + what + " is not a number");
    }
    return v.GetDouble();
}

// The test is written as a negation so that a value failing both comparisons is rejected as well.
double numberIn(const Value& v, const std::string& what, double low, double high)
{
    const double n = number(v, what);
    if (!(n >= low && n <= high))
    {
        throw ClipError("Clip descriptor: " + what + " is out of range");
    }
    return n;
}

// Checks the range first, then that the value is whole, so the final cast never goes outside T.
// For example, an embeddedLut size of 2.5 passes the 2 to 65 range but fails the floor test.
template <typename T>
T integer(const Value& object, const char* name, const char* context, double low, double high)
{
    const double n = numberIn(member(object, name, context), where(context, name), low, high);
    if (std::floor(n) != n)
    {
        throw ClipError("Clip descriptor: " + where(context, name) + " is not an integer");
    }
    return static_cast<T>(n);
}

// Any real outside ±1e6 is rejected before it is narrowed to float.
float real(const Value& object, const char* name, const char* context)
{
    return static_cast<float>(numberIn(member(object, name, context), where(context, name), -1e6, 1e6));
}

// Copies with the stored length, so a string containing zero bytes is kept whole.
std::string text(const Value& object, const char* name, const char* context)
{
    const Value& v = member(object, name, context);
    if (!v.IsString())
    {
        throw ClipError("Clip descriptor: " + where(context, name) + " is not a string");
    }
    return std::string(v.GetString(), v.GetStringLength());
}

// The size cap is checked before any element is read, so an oversized array is refused without
// building anything from it.
const Value& array(const Value& object, const char* name, const char* context, uint32_t maxItems)
{
    const Value& v = member(object, name, context);
    if (!v.IsArray())
    {
        throw ClipError("Clip descriptor: " + where(context, name) + " is not an array");
    }
    if (v.Size() > maxItems)
    {
        throw ClipError("Clip descriptor: " + where(context, name) + " claims " + std::to_string(v.Size()) +
                        " entries, at most " + std::to_string(maxItems) + " allowed");
    }
    return v;
}

// Each item must have a key and one of the seven type names; an unknown name throws. The caller
// has already bounded the array with array().
std::vector<MetadataItem> readMetadata(const Value& items, const char* context)
{
    std::vector<MetadataItem> result;
    for (const Value& v : items.GetArray())
    {
        MetadataItem item;
        item.key = text(v, "key", context);
        const std::string type = text(v, "type", context);
        size_t index = 0;
        while (index < kTypeNames.size() && type != kTypeNames[index])
        {
            ++index;
        }
        if (index == kTypeNames.size())
        {
            throw ClipError(std::string("Clip descriptor: ") + context + " has unknown type \"" + type +
                            "\"");
        }
        item.type = static_cast<MetadataType>(index);
        if (item.type == MetadataType::String)
        {
            item.text = text(v, "value", context);
        }
        else if (optionalMember(v, "array") != nullptr)
        {
            item.isArray = true;
            const Value& values = array(v, "array", context, kMaxArrayItems);
            for (const Value& n : values.GetArray())
            {
                item.numbers.push_back(number(n, std::string(context) + ".array"));
            }
        }
        else
        {
            item.numbers.push_back(number(member(v, "value", context), std::string(context) + ".value"));
        }
        result.push_back(std::move(item));
    }
    return result;
}

// member() rejects a toneCurve that is not an object when the first field is read, because every
// field read goes through it.
ToneCurve readToneCurve(const Value& v)
{
    const char* c = "clip.toneCurve";
    ToneCurve t;
    t.contrast = real(v, "contrast", c);
    t.saturation = real(v, "saturation", c);
    t.midpoint = real(v, "midpoint", c);
    t.highlights = real(v, "highlights", c);
    t.shadows = real(v, "shadows", c);
    t.blackLevel = real(v, "blackLevel", c);
    t.whiteLevel = real(v, "whiteLevel", c);
    t.videoBlackLevel = integer<uint16_t>(v, "videoBlackLevel", c, 0, 65535);
    return t;
}

std::vector<std::string> readStrings(const Value& object, const char* name, const char* context)
{
    std::vector<std::string> result;
    for (const Value& v : array(object, name, context, kMaxArrayItems).GetArray())
    {
        if (!v.IsString())
        {
            throw ClipError("Clip descriptor: " + where(context, name) + " holds a non-string");
        }
        result.emplace_back(v.GetString(), v.GetStringLength());
    }
    return result;
}

// colorScienceVersions is capped at 64 entries and isoList at 1024. Those entries are
// range-checked but not integer-checked, so the cast truncates any fraction. failingCalls is
// required, while readOnly may be absent.
CameraConstants readConstants(const Value& v)
{
    const char* c = "constants";
    CameraConstants k;
    for (const Value& n : array(v, "colorScienceVersions", c, 64).GetArray())
    {
        k.colorScienceVersions.push_back(
            static_cast<uint16_t>(numberIn(n, "constants.colorScienceVersions", 0, 65535)));
    }
    k.gamuts = readStrings(v, "gamuts", c);
    k.gammas = readStrings(v, "gammas", c);
    for (const Value& n : array(v, "isoList", c, 1024).GetArray())
    {
        k.isoList.push_back(static_cast<uint32_t>(numberIn(n, "constants.isoList", 0, 4294967295.0)));
    }
    const Value& ranges = member(v, "ranges", c);
    if (!ranges.IsObject())
    {
        throw ClipError("Clip descriptor: constants.ranges is not an object");
    }
    for (const auto& m : ranges.GetObject())
    {
        if (!m.value.IsArray() || m.value.Size() != 2)
        {
            throw ClipError("Clip descriptor: constants.ranges holds a range that is not two numbers");
        }
        // If a range name appears twice, the later entry overwrites the earlier one in the map.
        k.ranges[m.name.GetString()] = {number(m.value[0], "constants.ranges"),
                                        number(m.value[1], "constants.ranges")};
    }
    k.failingCalls = readStrings(v, "failingCalls", c);
    if (optionalMember(v, "readOnly") != nullptr)
    {
        k.readOnly = readStrings(v, "readOnly", c);
    }
    return k;
}

// Writes the clip fields under the names that descriptionFromJson reads, with the tone curve
// nested as its own object.
void writeClipSettings(Writer& w, const ClipSettings& c)
{
    w.StartObject();
    w.Key("colorScienceGen");
    w.Uint(c.colorScienceGen);
    w.Key("gamut");
    w.String(c.gamut.c_str());
    w.Key("gamutCompression");
    w.Uint(c.gamutCompression);
    w.Key("gamma");
    w.String(c.gamma.c_str());
    w.Key("toneCurve");
    writeToneCurve(w, c.toneCurve);
    w.Key("highlightRecovery");
    w.Uint(c.highlightRecovery);
    w.Key("analogGain");
    w.Double(c.analogGain);
    w.Key("analogGainIsConstant");
    w.Uint(c.analogGainIsConstant);
    w.Key("lutMode");
    w.String(c.lutMode.c_str());
    w.EndObject();
}

// Writes the values as a flat list; the reader requires exactly size³ × 3 of them.
void writeLut(Writer& w, const Lut3D& lut)
{
    w.StartObject();
    w.Key("name");
    w.String(lut.name.c_str());
    w.Key("size");
    w.Uint(lut.size);
    w.Key("values");
    w.StartArray();
    for (float v : lut.values)
    {
        w.Double(v);
    }
    w.EndArray();
    w.EndObject();
}

void writeFrames(Writer& w, const std::vector<FrameInfo>& frames)
{
    w.StartArray();
    for (const FrameInfo& f : frames)
    {
        w.StartObject();
        w.Key("iso");
        w.Uint(f.settings.iso);
        w.Key("kelvin");
        w.Uint(f.settings.kelvin);
        w.Key("tint");
        w.Int(f.settings.tint);
        w.Key("exposure");
        w.Double(f.settings.exposure);
        w.Key("metadata");
        writeMetadata(w, f.metadata);
        w.EndObject();
    }
    w.EndArray();
}

// sampleCount is written as a 64-bit integer, and the reader accepts it only up to 1e15.
void writeAudio(Writer& w, const AudioFormat& a)
{
    w.StartObject();
    w.Key("bitDepth");
    w.Uint(a.bitDepth);
    w.Key("channelCount");
    w.Uint(a.channelCount);
    w.Key("sampleRate");
    w.Uint(a.sampleRate);
    w.Key("sampleCount");
    w.Uint64(a.sampleCount);
    w.EndObject();
}

// frame is written as signed because the reader accepts -1 as well as indices up to 1e15.
void writeFailures(Writer& w, const std::vector<FailureSwitch>& failures)
{
    w.StartArray();
    for (const FailureSwitch& f : failures)
    {
        w.StartObject();
        w.Key("call");
        w.String(f.call.c_str());
        w.Key("frame");
        w.Int64(f.frame);
        w.EndObject();
    }
    w.EndArray();
}
} // namespace

// Built once on first use, with thread-safe initialization of a function-local static, and
// returned by reference.
const std::vector<std::string>& knownGammaNames()
{
    static const std::vector<std::string> names = {"Blackmagic Design Film",
                                                   "Blackmagic Design Video",
                                                   "Blackmagic Design Extended Video",
                                                   "Blackmagic Design Custom",
                                                   "Linear",
                                                   "Rec.2100 Hybrid Log Gamma",
                                                   "Rec.2100 ST2084 (PQ)",
                                                   "ACEScct",
                                                   "Rec.709",
                                                   "V-Log",
                                                   "Canon Log2",
                                                   "N-Log",
                                                   "Log C",
                                                   "DaVinci Intermediate"};
    return names;
}

// Built once like the gamma list; descriptionFromJson accepts any gamut string without consulting
// it.
const std::vector<std::string>& knownGamutNames()
{
    static const std::vector<std::string> names = {
        "Blackmagic Design",      "Rec.709",  "Rec.2020",           "DCI-P3 D65",
        "DCI-P3 Theater",         "ACES AP0", "ACES AP1",           "CIE 1931 XYZ D65",
        "CIE 1931 XYZ D50 (PCS)", "V-Gamut",  "Canon Cinema Gamut", "Alexa Wide Gamut",
        "DaVinci Wide Gamut"};
    return names;
}

// embeddedLut and constants are written only when present, which matches the reader treating both
// as optional. The buffer's text is copied into the returned string.
std::string descriptionToJson(const ClipDescription& d)
{
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("width");
    w.Uint(d.width);
    w.Key("height");
    w.Uint(d.height);
    w.Key("frameRate");
    w.Double(d.frameRate);
    w.Key("cameraType");
    w.String(d.cameraType.c_str());
    w.Key("timecodeBase");
    w.Uint(d.timecodeBase);
    w.Key("dropFrame");
    w.Bool(d.dropFrame);

    w.Key("clip");
    writeClipSettings(w, d.clip);

    if (d.embeddedLut)
    {
        w.Key("embeddedLut");
        writeLut(w, *d.embeddedLut);
    }

    w.Key("metadata");
    writeMetadata(w, d.metadata);

    w.Key("frames");
    writeFrames(w, d.frames);

    w.Key("audio");
    writeAudio(w, d.audio);

    w.Key("failures");
    writeFailures(w, d.failures);

    if (d.constants)
    {
        w.Key("constants");
        writeConstants(w, *d.constants);
    }
    w.EndObject();
    return buffer.GetString();
}

// Fields are read in a fixed order, and the first failure throws, so the caller never gets back a
// partly filled description.
ClipDescription descriptionFromJson(const std::string& json)
{
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError())
    {
        // The offset is a byte position in the input, which lets a broken file be pinned down.
        throw ClipError(std::string("Clip descriptor is not valid JSON at offset ") +
                        std::to_string(doc.GetErrorOffset()) + ": " +
                        rapidjson::GetParseError_En(doc.GetParseError()));
    }
    const char* c = "descriptor";
    ClipDescription d;
    d.width = integer<uint32_t>(doc, "width", c, 0, 4294967295.0);
    d.height = integer<uint32_t>(doc, "height", c, 0, 4294967295.0);
    // frameRate may be fractional, but only within 0 to 1000.
    d.frameRate = static_cast<float>(numberIn(member(doc, "frameRate", c), "descriptor.frameRate", 0, 1000));
    d.cameraType = text(doc, "cameraType", c);
    d.timecodeBase = integer<uint32_t>(doc, "timecodeBase", c, 0, 4294967295.0);
    // Requires a JSON boolean, so 0 or 1 given as numbers is rejected.
    const Value& drop = member(doc, "dropFrame", c);
    if (!drop.IsBool())
    {
        throw ClipError("Clip descriptor: descriptor.dropFrame is not a boolean");
    }
    d.dropFrame = drop.GetBool();

    const Value& clip = member(doc, "clip", c);
    const char* cc = "clip";
    d.clip.colorScienceGen = integer<uint16_t>(clip, "colorScienceGen", cc, 0, 65535);
    d.clip.gamut = text(clip, "gamut", cc);
    d.clip.gamutCompression = integer<uint16_t>(clip, "gamutCompression", cc, 0, 65535);
    d.clip.gamma = text(clip, "gamma", cc);
    d.clip.toneCurve = readToneCurve(member(clip, "toneCurve", cc));
    d.clip.highlightRecovery = integer<uint16_t>(clip, "highlightRecovery", cc, 0, 65535);
    d.clip.analogGain = real(clip, "analogGain", cc);
    d.clip.analogGainIsConstant = integer<uint16_t>(clip, "analogGainIsConstant", cc, 0, 65535);
    d.clip.lutMode = text(clip, "lutMode", cc);

    if (const Value* lut = optionalMember(doc, "embeddedLut"))
    {
        Lut3D l;
        l.name = text(*lut, "name", "embeddedLut");
        l.size = integer<uint32_t>(*lut, "size", "embeddedLut", 2, kMaxLutSize);
        // The cap is computed for the largest allowed size so that array() turns away absurd
        // lengths before the exact count check.
        const Value& values =
            array(*lut, "values", "embeddedLut", kMaxLutSize * kMaxLutSize * kMaxLutSize * 3);
        // For example, a size of 33 needs 33 × 33 × 33 × 3 = 107811 numbers. At 65 the product is
        // 823875, which cannot overflow uint32_t.
        if (values.Size() != l.size * l.size * l.size * 3)
        {
            throw ClipError("Clip descriptor: embeddedLut.values holds " + std::to_string(values.Size()) +
                            " numbers, a LUT of size " + std::to_string(l.size) + " needs " +
                            std::to_string(l.size * l.size * l.size * 3));
        }
        for (const Value& v : values.GetArray())
        {
            l.values.push_back(static_cast<float>(number(v, "embeddedLut.values")));
        }
        d.embeddedLut = std::move(l);
    }

    d.metadata = readMetadata(array(doc, "metadata", c, kMaxMetadataItems), "metadata");
    // At most 1 << 24, that is 16777216, frames; each one's metadata is capped separately.
    for (const Value& f : array(doc, "frames", c, 1u << 24).GetArray())
    {
        const char* fc = "frames[]";
        FrameInfo info;
        info.settings.iso = integer<uint32_t>(f, "iso", fc, 0, 4294967295.0);
        info.settings.kelvin = integer<uint32_t>(f, "kelvin", fc, 0, 4294967295.0);
        // tint is signed and bounded to the int16_t range before the cast.
        info.settings.tint = integer<int16_t>(f, "tint", fc, -32768, 32767);
        info.settings.exposure = real(f, "exposure", fc);
        info.metadata = readMetadata(array(f, "metadata", fc, kMaxMetadataItems), "frames[].metadata");
        d.frames.push_back(std::move(info));
    }

    const Value& audio = member(doc, "audio", c);
    // Bit depth and channel count are each capped at 64, and the sample rate at one million.
    d.audio.bitDepth = integer<uint32_t>(audio, "bitDepth", "audio", 0, 64);
    d.audio.channelCount = integer<uint32_t>(audio, "channelCount", "audio", 0, 64);
    d.audio.sampleRate = integer<uint32_t>(audio, "sampleRate", "audio", 0, 1000000);
    d.audio.sampleCount = integer<uint64_t>(audio, "sampleCount", "audio", 0, 1e15);

    // At most 1024 switches; frame ranges from -1 to 1e15.
    for (const Value& f : array(doc, "failures", c, 1024).GetArray())
    {
        FailureSwitch s;
        s.call = text(f, "call", "failures[]");
        s.frame = integer<int64_t>(f, "frame", "failures[]", -1, 1e15);
        d.failures.push_back(std::move(s));
    }
    // Constants are optional; when the key is absent, d.constants stays empty and no constants key
    // is written back.
    if (const Value* k = optionalMember(doc, "constants"))
    {
        d.constants = readConstants(*k);
    }
    return d;
}
} // namespace corvanta::braw
