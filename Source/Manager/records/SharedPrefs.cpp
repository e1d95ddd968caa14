/*
 * Turns a raw block into a SharedPrefs record, after checking its size and version, and writes a
 * record out as labelled text lines for logs. Reading goes by a byte copy, which the record's
 * trivially copyable, fixed layout allows.
 */
#include "SharedPrefs.h"

#include "RecordText.h"

#include <cstring>

using corvanta::records::fieldToWide;
using corvanta::records::toFixedText;

std::optional<SharedPrefs> readSharedPrefs(std::span<const std::byte> block)
{
    // The size check comes before the copy, so memcpy never reads past the block; a block one byte
    // short or long gives nullopt.
    if (block.size() != sizeof(SharedPrefs))
        return std::nullopt;
    SharedPrefs prefs;
    // A byte copy instead of a cast, because the block's bytes carry no alignment for the record's
    // fields.
    std::memcpy(&prefs, block.data(), sizeof(SharedPrefs));
    // The version is checked in the copied record, at offset 0; a 540-byte block of another
    // version still gives nullopt.
    if (prefs.version != kSharedPrefsVersion)
        return std::nullopt;
    return prefs;
}

std::wstring sharedPrefsToString(const SharedPrefs& prefs)
{
    std::wstring out;
    // Each call adds one "label value" line; the call with two empty strings below writes a blank
    // line.
    const auto line = [&out](const wchar_t* label, const std::wstring& value)
    {
        out += label;
        out += value;
        out += L'\n';
    };
    line(L"Version : ", std::to_wstring(prefs.version));
    line(L"NewPrefs : ", std::to_wstring(prefs.NewPrefs));
    line(L"useClipAndFrameAttributes : ", std::to_wstring(prefs.useClipAndFrameAttributes));
    line(L"fullRes : ", std::to_wstring(prefs.fullRes.width) + L"x" + std::to_wstring(prefs.fullRes.height));
    // With the attribute flag at 0, only the four header lines are written, so the clip and frame
    // values never reach the log.
    if (prefs.useClipAndFrameAttributes == 0)
        return out;

    const ClipAttributes& clip = prefs.clipAttributes;
    const ToneCurveValues& curve = clip.gammaControls;
    line(L"--- ClipAttributes ---", L"");
    line(L"Color Science : Version ", std::to_wstring(clip.colorScienceVersion));
    // fieldToWide stops at the field's end when no terminator is found, so an unterminated name
    // prints whole instead of running into the next field.
    line(L"Gamut : ", fieldToWide(clip.gamut));
    line(L"Gamut Compression Enabled : ", std::to_wstring(clip.gamutCompressionEnabled));
    line(L"Highlight Recovery : ", std::to_wstring(clip.highlightRecovery));
    line(L"LUT Mode : ", fieldToWide(clip.lutMode));
    line(L"Gamma : ", fieldToWide(clip.gamma));
    line(L"GammaControls : ", L"");
    // Float values widen to double and get six decimals, so a contrast of 0.5 prints as
    // "0.500000".
    line(L"    - Constrast : ", toFixedText(curve.contrast));
    line(L"    - Saturation : ", toFixedText(curve.saturation));
    line(L"    - Midpoint : ", toFixedText(curve.midpoint));
    line(L"    - Highlights : ", toFixedText(curve.highlights));
    line(L"    - Shadows : ", toFixedText(curve.shadows));
    line(L"    - White Lvl : ", toFixedText(curve.whiteLevel));
    line(L"    - Black Lvl : ", toFixedText(curve.blackLevel));
    line(L"    - BlackLvlUsed : ", std::to_wstring(curve.useVideoBlackLevel));
    line(L"", L"");
    line(L"--- FrameAttributes ---", L"");
    const FrameAttributes& frame = prefs.frameAttributes;
    line(L"ColorTemp : ", std::to_wstring(frame.colorTemp));
    line(L"Tint : ", std::to_wstring(frame.tint));
    line(L"Exposure : ", toFixedText(frame.exposure));
    line(L"Iso : ", std::to_wstring(frame.iso));
    return out;
}
