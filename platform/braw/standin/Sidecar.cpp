/*
 * Parses a clip's JSON sidecar with rapidjson and writes the keys it finds into the clip and frame
 * settings. A setting whose key is missing, or holds the wrong JSON type, keeps its value. Every
 * read helper goes through valueOf, which accepts either a plain value or an object of
 * per-timecode values and takes that object's first member. applySidecar reports whether the file
 * existed and any error text, and returns the LUT through its out parameter.
 */
#include "braw/standin/Sidecar.h"

#include <cmath>
#include <fstream>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <sstream>

namespace corvanta::braw
{
namespace
{
using Value = rapidjson::Value;

// Per-frame keys hold an object keyed by timecode; its first member is the value.
const Value* valueOf(const Value& root, const char* key)
{
    const auto it = root.FindMember(key);
    if (it == root.MemberEnd())
    {
        return nullptr;
    }
    if (it->value.IsObject())
    {
        // An empty per-frame object counts as missing, so the setting keeps its value.
        return it->value.MemberCount() > 0 ? &it->value.MemberBegin()->value : nullptr;
    }
    return &it->value;
}

void readFloat(const Value& root, const char* key, float& target)
{
    if (const Value* v = valueOf(root, key); v != nullptr && v->IsNumber())
    {
        target = static_cast<float>(v->GetDouble());
    }
}

template <typename T> void readInteger(const Value& root, const char* key, T& target)
{
    if (const Value* v = valueOf(root, key); v != nullptr && v->IsInt64())
    {
        // IsInt64 rejects fractional numbers such as 5.5 and unsigned values above INT64_MAX; an
        // accepted value is narrowed to T by a plain cast.
        target = static_cast<T>(v->GetInt64());
    }
}

void readText(const Value& root, const char* key, std::string& target)
{
    // An empty string is ignored, so the previous text stays.
    if (const Value* v = valueOf(root, key); v != nullptr && v->IsString() && v->GetStringLength() > 0)
    {
        target.assign(v->GetString(), v->GetStringLength());
    }
}

std::shared_ptr<const Lut3D> readLut(const Value& root, const std::string& name, std::string& error)
{
    const Value* data = valueOf(root, "post_3dlut_sidecar_data");
    if (data == nullptr || !data->IsString())
    {
        return nullptr;
    }
    std::istringstream in(std::string(data->GetString(), data->GetStringLength()));
    auto lut = std::make_shared<Lut3D>();
    float v = 0;
    // Reads whitespace-separated floats up to the first token that does not parse; everything
    // after that token is dropped.
    while (in >> v)
    {
        lut->values.push_back(v);
    }
    // The edge length is the rounded cube root of the whole triplet count. For example, 24 numbers
    // give 8 triplets and size 2, and 2*2*2*3 = 24 passes. 25 numbers also give 8 triplets through
    // integer division, but then fail the exact-size check.
    const auto size =
        static_cast<uint32_t>(std::lround(std::cbrt(static_cast<double>(lut->values.size() / 3))));
    // size < 2 also rejects empty data and a single triplet: 0 numbers give size 0, and 3 numbers
    // give size 1.
    if (size < 2 || static_cast<size_t>(size) * size * size * 3 != lut->values.size())
    {
        error =
            "Sidecar LUT holds " + std::to_string(lut->values.size()) + " numbers, no cube of RGB triplets";
        return nullptr;
    }
    lut->size = size;
    lut->name = name;
    return lut;
}
} // namespace

std::filesystem::path sidecarPathFor(const std::filesystem::path& clipPath)
{
    std::filesystem::path sidecar = clipPath;
    // replace_extension swaps only the last extension, so clip.braw becomes clip.sidecar; a name
    // without an extension gets .sidecar appended.
    sidecar.replace_extension(".sidecar");
    return sidecar;
}

SidecarOutcome applySidecar(const std::filesystem::path& sidecarPath, ClipSettings& clip,
                            std::vector<FrameSettings>& frames, std::shared_ptr<const Lut3D>& lut)
{
    SidecarOutcome outcome;
    std::ifstream file(sidecarPath, std::ios::binary);
    if (!file)
    {
        // A missing or unopenable file is not an error: present stays false and error stays empty.
        return outcome;
    }
    outcome.present = true;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject())
    {
        outcome.error = "Sidecar " + sidecarPath.string() + " is not a JSON object (offset " +
                        std::to_string(doc.GetErrorOffset()) + ")";
        return outcome;
    }
    ToneCurve& t = clip.toneCurve;
    readFloat(doc, "tone_curve_saturation", t.saturation);
    readFloat(doc, "tone_curve_contrast", t.contrast);
    readFloat(doc, "tone_curve_midpoint", t.midpoint);
    readFloat(doc, "tone_curve_highlights", t.highlights);
    readFloat(doc, "tone_curve_shadows", t.shadows);
    readFloat(doc, "tone_curve_white_level", t.whiteLevel);
    readFloat(doc, "tone_curve_black_level", t.blackLevel);
    readInteger(doc, "tone_curve_video_black_level", t.videoBlackLevel);
    readText(doc, "viewing_gamma", clip.gamma);
    readText(doc, "viewing_gamut", clip.gamut);
    readInteger(doc, "gamut_compression_enable", clip.gamutCompression);
    readInteger(doc, "viewing_bmdgen", clip.colorScienceGen);
    readInteger(doc, "highlight_recovery", clip.highlightRecovery);
    readText(doc, "post_3dlut_mode", clip.lutMode);
    // Every frame gets the same values, because valueOf takes only the first timecode entry of
    // each key.
    for (FrameSettings& f : frames)
    {
        readFloat(doc, "exposure", f.exposure);
        readInteger(doc, "white_balance_kelvin", f.kelvin);
        readInteger(doc, "white_balance_tint", f.tint);
        readInteger(doc, "iso", f.iso);
    }
    // Runs after all settings are written, so a bad LUT sets error but leaves those settings
    // changed. lut becomes null whenever the LUT key is absent or invalid, which replaces any LUT
    // passed in.
    lut = readLut(doc, sidecarPath.filename().string(), outcome.error);
    return outcome;
}
} // namespace corvanta::braw
