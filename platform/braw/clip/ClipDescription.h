#pragma once
// What a .braw clip of ours describes besides its pixels: size, timing, camera, attributes, metadata,
// audio format, per-frame settings and the switches that make chosen SDK calls fail.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvanta::braw
{
enum class MetadataType
{
    I16,
    I32,
    U8,
    U16,
    U32,
    Float,
    String,
};

// A metadata value: one number or text, or a one-dimensional array of numbers.
struct MetadataItem
{
    std::string key;
    MetadataType type = MetadataType::String;
    bool isArray = false;
    std::vector<double> numbers;
    std::string text;
};

struct FrameSettings
{
    uint32_t iso = 800;
    uint32_t kelvin = 5600;
    int16_t tint = 0;
    float exposure = 0.0f;
};

struct FrameInfo
{
    FrameSettings settings;
    std::vector<MetadataItem> metadata;
};

struct ToneCurve
{
    float contrast = 1.0f;
    float saturation = 1.0f;
    float midpoint = 0.38f;
    float highlights = 1.0f;
    float shadows = 1.0f;
    float blackLevel = 0.0f;
    float whiteLevel = 1.0f;
    uint16_t videoBlackLevel = 0;
};

struct ClipSettings
{
    uint16_t colorScienceGen = 5;
    std::string gamut = "Blackmagic Design";
    uint16_t gamutCompression = 0;
    std::string gamma = "Blackmagic Design Film";
    ToneCurve toneCurve;
    uint16_t highlightRecovery = 0;
    float analogGain = 1.0f;
    uint16_t analogGainIsConstant = 1;
    std::string lutMode = "Disabled";
};

// A cube LUT: size^3 RGB triplets, red varying fastest.
struct Lut3D
{
    std::string name;
    uint32_t size = 0;
    std::vector<float> values;
};

struct AudioFormat
{
    uint32_t bitDepth = 0;
    uint32_t channelCount = 0;
    uint32_t sampleRate = 0;
    uint64_t sampleCount = 0;
};

// Makes the named call fail; frame -1 means for every frame (or calls without a frame).
struct FailureSwitch
{
    std::string call;
    int64_t frame = -1;
};

// Constants a clip may declare for its camera type, replacing the built-in ones while it is open. An empty
// list keeps the built-in one.
struct CameraConstants
{
    std::vector<uint16_t> colorScienceVersions;
    std::vector<std::string> gamuts;
    std::vector<std::string> gammas;
    std::vector<uint32_t> isoList;
    std::map<std::string, std::pair<double, double>> ranges;
    std::vector<std::string> failingCalls;
    // Attribute codes whose range or list the camera reports as read-only ("fiso" for the ISO lists).
    std::vector<std::string> readOnly;
};

struct ClipDescription
{
    uint32_t width = 64;
    uint32_t height = 36;
    float frameRate = 24.0f;
    std::string cameraType = "Blackmagic Pocket Cinema Camera 6K";
    uint32_t timecodeBase = 0;
    bool dropFrame = false;
    ClipSettings clip;
    std::optional<Lut3D> embeddedLut;
    std::vector<MetadataItem> metadata;
    std::vector<FrameInfo> frames;
    AudioFormat audio;
    std::vector<FailureSwitch> failures;
    std::optional<CameraConstants> constants;
};

// The gamma and gamut names the decoder knows, in the order it knows them; processing picks its curve and
// its gamut by these indexes. A clip naming any other is refused.
const std::vector<std::string>& knownGammaNames();
const std::vector<std::string>& knownGamutNames();

std::string descriptionToJson(const ClipDescription& description);
// Throws ClipError naming the member that is missing or of the wrong kind.
ClipDescription descriptionFromJson(const std::string& json);
} // namespace corvanta::braw
