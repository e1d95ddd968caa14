/*
 * Turns braw_make_clip arguments into a ClipRequest: an output path and a ClipDescription.
 * parseClipOptions walks the arguments in option and value pairs, offering each to
 * applyShapeOption and then applyContentOption. Most options write straight into the description;
 * the frame count, frame settings, per-frame metadata and timecode are recorded in LaterOptions
 * instead. applyLaterOptions runs once after the loop, so those see the final frame count, frame
 * rate and drop-frame flag whatever order the options came in.
 */
#include "braw/clip/ClipOptions.h"

#include "braw/clip/ClipError.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace corvanta::braw
{
namespace
{
// from_chars must consume the whole text: "12" passes, but "12x", " 12" and "" fail; unsigned
// types reject a minus sign, and a value beyond T fails, so "70000" is refused for uint16_t.
template <typename T> T parseNumber(const std::string& text, const std::string& option)
{
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || ptr != end)
    {
        throw ClipError("Option " + option + " needs a number, got \"" + text + "\"");
    }
    return value;
}

// Empty fields are kept but a trailing separator adds none: "a,,b" gives a, "", b; "a," gives a;
// "" gives nothing.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
    {
        parts.push_back(part);
    }
    return parts;
}

// KEY=TYPE:VALUE, or KEY=TYPE[]:V1,V2,... for an array.
MetadataItem parseMetadata(const std::string& text, const std::string& option)
{
    const size_t equals = text.find('=');
    // The colon is searched only after the '=', so the value may itself contain colons:
    // "lens=string:f/2:35mm" gives the text "f/2:35mm".
    const size_t colon = text.find(':', equals == std::string::npos ? 0 : equals);
    if (equals == std::string::npos || colon == std::string::npos || equals == 0)
    {
        throw ClipError("Option " + option + " needs KEY=TYPE:VALUE, got \"" + text + "\"");
    }
    MetadataItem item;
    item.key = text.substr(0, equals);
    std::string type = text.substr(equals + 1, colon - equals - 1);
    const std::string value = text.substr(colon + 1);
    // The size must exceed 2, so a bare "[]" stays as the type and is refused as unknown.
    if (type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0)
    {
        item.isArray = true;
        type.resize(type.size() - 2);
    }
    static const std::pair<const char*, MetadataType> types[] = {
        {"i16", MetadataType::I16},      {"i32", MetadataType::I32}, {"u8", MetadataType::U8},
        {"u16", MetadataType::U16},      {"u32", MetadataType::U32}, {"float", MetadataType::Float},
        {"string", MetadataType::String}};
    bool found = false;
    for (const auto& [name, kind] : types)
    {
        if (type == name)
        {
            item.type = kind;
            found = true;
        }
    }
    // Arrays of strings are refused with the same unknown-type message.
    if (!found || (item.isArray && item.type == MetadataType::String))
    {
        throw ClipError("Option " + option + " has unknown type \"" + type + "\"");
    }
    if (item.type == MetadataType::String)
    {
        item.text = value;
        return item;
    }
    // Every number is parsed as a double whatever TYPE says: "gains=float[]:1,2.5" gives {1, 2.5},
    // and a single value gives one element.
    for (const std::string& number : item.isArray ? split(value, ',') : std::vector<std::string>{value})
    {
        item.numbers.push_back(parseNumber<double>(number, option));
    }
    return item;
}

uint32_t parseTimecode(const std::string& text, float frameRate, bool dropFrame)
{
    std::vector<std::string> parts = split(text, ':');
    // A drop-frame timecode written HH:MM:SS;FF splits into only three parts on ':', so the last
    // is split again on ';' to give four.
    if (parts.size() == 3 && parts[2].find(';') != std::string::npos)
    {
        const std::vector<std::string> last = split(parts[2], ';');
        parts = {parts[0], parts[1], last.front(), last.back()};
    }
    if (parts.size() != 4)
    {
        throw ClipError("Option --timecode needs HH:MM:SS:FF, got \"" + text + "\"");
    }
    // Frames are counted at the rounded rate, at least 1: at 29.97 it is 30, so FF must be 0 to
    // 29.
    const uint32_t nominal = std::max(1u, static_cast<uint32_t>(std::lround(frameRate)));
    const uint32_t h = parseNumber<uint32_t>(parts[0], "--timecode");
    const uint32_t m = parseNumber<uint32_t>(parts[1], "--timecode");
    const uint32_t s = parseNumber<uint32_t>(parts[2], "--timecode");
    const uint32_t f = parseNumber<uint32_t>(parts[3], "--timecode");
    if (m > 59 || s > 59 || f >= nominal)
    {
        throw ClipError("Option --timecode has a field out of range: \"" + text + "\"");
    }
    uint32_t frames = ((h * 60 + m) * 60 + s) * nominal + f;
    // Drop-frame skips nominal / 15 frame numbers each minute except every tenth, 2 at 30 and 4 at
    // 60. Example: 01:00:00;00 at 29.97 gives 108000 - 2 * (60 - 6) = 107892. At other rates the
    // flag is ignored.
    if (dropFrame && (nominal == 30 || nominal == 60))
    {
        const uint32_t minutes = h * 60 + m;
        frames -= nominal / 15 * (minutes - minutes / 10);
    }
    return frames;
}
} // namespace

const char* clipOptionsUsage()
{
    return "braw_make_clip --output PATH [options]\n"
           "  --descriptor FILE     start from a JSON clip descriptor\n"
           "  --width N --height N  even, 16 to 16384 (default 64x36)\n"
           "  --fps F --frames N    frame rate (default 24) and frame count (default 10)\n"
           "  --camera TEXT         camera type\n"
           "  --timecode HH:MM:SS:FF | --timecode-base N, --drop-frame\n"
           "  --audio BITS,CHANNELS,RATE\n"
           "  --metadata KEY=TYPE:VALUE, --frame-metadata FRAME:KEY=TYPE:VALUE\n"
           "      TYPE is i16, i32, u8, u16, u32, float or string; TYPE[] with V1,V2,... for an array\n"
           "  --iso N --kelvin N --tint N --exposure F   settings of every frame\n"
           "  --gamma NAME --gamut NAME --lut-mode MODE --highlight-recovery N\n"
           "  --varying-gain F      an analog gain F that varies (the ISO list then holds only the ISOs\n"
           "                        from 100 F to 3200 F)\n"
           "  --embedded-lut NAME   an inverting 17-point LUT stored in the clip\n"
           "  --read-only CODE      the camera reports the range or list of attribute CODE (wbkv, wbtn, "
           "gamt,\n"
           "                        fiso for the ISO lists, ...) as read-only while the clip is open\n"
           "  --fail CALL[@FRAME]   make CALL fail (for FRAME only when given)\n";
}

namespace
{
// What the options give that can only be applied once every option was read.
struct LaterOptions
{
    // The count used when neither --frames nor --descriptor sets it.
    uint32_t frameCount = 10;
    // Tells an explicit --frames from the default, so a descriptor's own frames are kept unless
    // --frames is given.
    bool framesGiven = false;
    std::string timecode;
    // Frame index and metadata text, kept unparsed until the final frame count is known.
    std::vector<std::pair<std::string, std::string>> perFrame;
    // Kept in the order given and applied to every frame, so a later repeat of an option wins.
    std::vector<std::pair<std::string, std::string>> settings;
};

// A 17-point LUT that inverts every channel, so that a frame decoded through it is easy to tell.
Lut3D invertingLut(const std::string& name)
{
    Lut3D lut;
    lut.name = name;
    lut.size = 17;
    // Blue outermost and red innermost, so red varies fastest as Lut3D requires: 17^3 = 4913
    // triplets, 14739 floats. Grid index 0 maps to 1.0, 8 to 0.5 and 16 to 0.0.
    for (uint32_t b = 0; b < lut.size; ++b)
        for (uint32_t g = 0; g < lut.size; ++g)
            for (uint32_t r = 0; r < lut.size; ++r)
                for (uint32_t c : {r, g, b})
                    lut.values.push_back(1.0f - static_cast<float>(c) / static_cast<float>(lut.size - 1));
    return lut;
}

// The clip's shape: size, rate, frame count, camera, timecode and sound. False for an option of another kind.
bool applyShapeOption(const std::string& option, const std::string& value, ClipDescription& d,
                      LaterOptions& later)
{
    if (option == "--descriptor")
    {
        std::ifstream file(value, std::ios::binary);
        if (!file)
        {
            throw ClipError("Cannot read descriptor " + value);
        }
        // Replaces the whole description, so shape and content options given before --descriptor
        // are lost; what is recorded in LaterOptions survives.
        d = descriptionFromJson(
            std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
        // A descriptor with no frames therefore yields a clip with none rather than the default
        // 10.
        later.frameCount = static_cast<uint32_t>(d.frames.size());
    }
    else if (option == "--width")
        d.width = parseNumber<uint32_t>(value, option);
    else if (option == "--height")
        d.height = parseNumber<uint32_t>(value, option);
    else if (option == "--fps")
        d.frameRate = parseNumber<float>(value, option);
    else if (option == "--frames")
    {
        later.frameCount = parseNumber<uint32_t>(value, option);
        later.framesGiven = true;
    }
    else if (option == "--camera")
        d.cameraType = value;
    else if (option == "--timecode")
        later.timecode = value;
    else if (option == "--timecode-base")
        d.timecodeBase = parseNumber<uint32_t>(value, option);
    else if (option == "--audio")
    {
        const std::vector<std::string> parts = split(value, ',');
        if (parts.size() != 3)
        {
            throw ClipError("Option --audio needs BITS,CHANNELS,RATE, got \"" + value + "\"");
        }
        // The sample count stays 0; no option here sets it.
        d.audio = {parseNumber<uint32_t>(parts[0], option), parseNumber<uint32_t>(parts[1], option),
                   parseNumber<uint32_t>(parts[2], option), 0};
    }
    else
        return false;
    return true;
}

// What the clip carries: metadata, decode settings, LUTs, read-only attributes and failures. False for an
// option of another kind.
bool applyContentOption(const std::string& option, const std::string& value, ClipDescription& d,
                        LaterOptions& later)
{
    if (option == "--metadata")
        d.metadata.push_back(parseMetadata(value, option));
    else if (option == "--frame-metadata")
    {
        // Splits at the first colon: "3:note=string:hi" gives frame "3" and item "note=string:hi";
        // without a colon the item is empty and parseMetadata later refuses it.
        const size_t colon = value.find(':');
        later.perFrame.emplace_back(value.substr(0, colon),
                                    colon == std::string::npos ? "" : value.substr(colon + 1));
    }
    else if (option == "--iso" || option == "--kelvin" || option == "--tint" || option == "--exposure")
        later.settings.emplace_back(option, value);
    else if (option == "--gamma")
        d.clip.gamma = value;
    else if (option == "--gamut")
        d.clip.gamut = value;
    else if (option == "--lut-mode")
        d.clip.lutMode = value;
    else if (option == "--highlight-recovery")
        d.clip.highlightRecovery = parseNumber<uint16_t>(value, option);
    else if (option == "--varying-gain")
    {
        // A sensor whose analog gain varies reaches only the ISOs around it: a shorter ISO list.
        d.clip.analogGain = parseNumber<float>(value, option);
        d.clip.analogGainIsConstant = 0;
    }
    else if (option == "--embedded-lut")
        d.embeddedLut = invertingLut(value);
    else if (option == "--read-only")
    {
        if (!d.constants)
        {
            // A clip given only --read-only gets constants whose lists are all empty, which keep
            // the built-in values.
            d.constants.emplace();
        }
        d.constants->readOnly.push_back(value);
    }
    else if (option == "--fail")
    {
        // CALL@3 makes CALL fail for frame 3 only; without '@' the frame stays -1, meaning every
        // frame.
        const size_t at = value.find('@');
        FailureSwitch failure;
        failure.call = value.substr(0, at);
        if (at != std::string::npos)
        {
            failure.frame = parseNumber<int64_t>(value.substr(at + 1), option);
        }
        d.failures.push_back(failure);
    }
    else
        return false;
    return true;
}

// The frames, with the settings and metadata the options gave them, and the timecode at the clip's rate.
void applyLaterOptions(ClipDescription& d, const LaterOptions& later)
{
    // Without a descriptor the frames start empty, so the default of 10 is used.
    if (later.framesGiven || d.frames.empty())
    {
        d.frames.resize(later.frameCount);
    }
    for (const auto& [option, value] : later.settings)
    {
        for (FrameInfo& f : d.frames)
        {
            // The final branch handles --exposure, the only other option recorded in settings.
            if (option == "--iso")
                f.settings.iso = parseNumber<uint32_t>(value, option);
            else if (option == "--kelvin")
                f.settings.kelvin = parseNumber<uint32_t>(value, option);
            else if (option == "--tint")
                f.settings.tint = parseNumber<int16_t>(value, option);
            else
                f.settings.exposure = parseNumber<float>(value, option);
        }
    }
    for (const auto& [frame, item] : later.perFrame)
    {
        // Checked after the resize, so indexes refer to the final frame count.
        const uint32_t index = parseNumber<uint32_t>(frame, "--frame-metadata");
        if (index >= d.frames.size())
        {
            throw ClipError("Option --frame-metadata names frame " + frame + ", the clip has " +
                            std::to_string(d.frames.size()));
        }
        d.frames[index].metadata.push_back(parseMetadata(item, "--frame-metadata"));
    }
    if (!later.timecode.empty())
    {
        // Uses the final rate and drop-frame flag, so --fps and --drop-frame may follow
        // --timecode; a --timecode overrides any --timecode-base.
        d.timecodeBase = parseTimecode(later.timecode, d.frameRate, d.dropFrame);
    }
}
} // namespace

ClipRequest parseClipOptions(const std::vector<std::string>& arguments)
{
    ClipRequest request;
    LaterOptions later;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& option = arguments[i];
        // The only option without a value; every other option consumes the next argument, even one
        // starting with "--".
        if (option == "--drop-frame")
        {
            request.description.dropFrame = true;
            continue;
        }
        if (i + 1 >= arguments.size())
        {
            throw ClipError("Option " + option + " needs a value");
        }
        const std::string& value = arguments[++i];
        if (option == "--output")
            request.output = value;
        else if (!applyShapeOption(option, value, request.description, later) &&
                 !applyContentOption(option, value, request.description, later))
        {
            throw ClipError("Unknown option " + option);
        }
    }
    // Checked before the deferred options run, so a missing output is reported ahead of their
    // errors.
    if (request.output.empty())
    {
        throw ClipError("Option --output is required");
    }
    applyLaterOptions(request.description, later);
    return request;
}
} // namespace corvanta::braw
