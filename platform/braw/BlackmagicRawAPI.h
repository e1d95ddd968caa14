/*
 * Declares the RAW SDK's interfaces as pure-virtual classes whose virtual-table layout has to
 * match the library's, together with the four-character codes and interface ids that its calls
 * exchange. The flow runs from the factory function, loaded by name from the library, through a
 * codec that opens a clip. A clip read job then hands a frame to the engine's callback, and that
 * frame's decode-and-process job comes back through the callback as a processed image. Each job
 * carries a caller pointer through SetUserData so the callback can match it to its request. Every
 * destructor is protected and non-virtual, so objects are freed only through IUnknown's Release
 * and never with delete.
 */
#pragma once
// The camera maker's RAW SDK as the decode engine drives it: COM-style interfaces, four-character codes
// and the factory entry of BlackmagicRawAPI.dll. Method order inside each interface is its slot order;
// the callback and the clip audio getters are called by slot, so their order must never change.
#include "com/Com.h"

#include <cstdint>

// Packs the four characters with the first in the top byte. For example, "avx2" gives 0x61 << 24 |
// 0x76 << 16 | 0x78 << 8 | 0x32, which is 0x61767832. Each character goes through unsigned char so
// a byte above 0x7F cannot sign-extend into the upper bits. The array reference only accepts a
// literal of exactly four characters plus its terminator.
constexpr uint32_t brawFourCC(const char (&code)[5])
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

using BlackmagicRawPipeline = uint32_t;
using BlackmagicRawInterop = uint32_t;
using BlackmagicRawInstructionSet = uint32_t;
using BlackmagicRawResolutionScale = uint32_t;
using BlackmagicRawResourceType = uint32_t;
using BlackmagicRawResourceFormat = uint32_t;
using BlackmagicRawClipProcessingAttribute = uint32_t;
using BlackmagicRawFrameProcessingAttribute = uint32_t;
using BlackmagicRawAudioFormat = uint32_t;

// Passed to SetPipeline and PreparePipeline. The CPU pipeline has the same code as the CPU buffer
// resource type, and every alias here is plain uint32_t, so the compiler cannot tell a pipeline
// from a resource type or any other code.
constexpr BlackmagicRawPipeline blackmagicRawPipelineCPU = brawFourCC("cpub");
constexpr BlackmagicRawPipeline blackmagicRawPipelineCUDA = brawFourCC("cuda");
constexpr BlackmagicRawPipeline blackmagicRawPipelineMetal = brawFourCC("metl");
constexpr BlackmagicRawPipeline blackmagicRawPipelineOpenCL = brawFourCC("opcl");

// Filters the iterators that the factory creates, so they list only pipelines and devices offering
// that interop.
constexpr BlackmagicRawInterop blackmagicRawInteropNone = brawFourCC("none");
constexpr BlackmagicRawInterop blackmagicRawInteropOpenGL = brawFourCC("opgl");

// Given to a pipeline device's SetInstructionSet; SetBestInstructionSet chooses one without the
// caller naming it.
constexpr BlackmagicRawInstructionSet blackmagicRawInstructionSetSSE41 = brawFourCC("se41");
constexpr BlackmagicRawInstructionSet blackmagicRawInstructionSetAVX = brawFourCC("avx_");
constexpr BlackmagicRawInstructionSet blackmagicRawInstructionSetAVX2 = brawFourCC("avx2");

// An upside-down scale spells its code backwards and delivers the bottom row first.
constexpr BlackmagicRawResolutionScale blackmagicRawResolutionScaleFull = brawFourCC("full");
// Used by a frame's SetResolutionScale and by the clip-resolution queries that convert between
// scales and pixel sizes.
constexpr BlackmagicRawResolutionScale blackmagicRawResolutionScaleHalf = brawFourCC("half");
constexpr BlackmagicRawResolutionScale blackmagicRawResolutionScaleQuarter = brawFourCC("qrtr");
constexpr BlackmagicRawResolutionScale blackmagicRawResolutionScaleEighth = brawFourCC("eith");
constexpr BlackmagicRawResolutionScale blackmagicRawResolutionScaleFullUpsideDown = brawFourCC("lluf");
constexpr BlackmagicRawResolutionScale blackmagicRawResolutionScaleHalfUpsideDown = brawFourCC("flah");
constexpr BlackmagicRawResolutionScale blackmagicRawResolutionScaleQuarterUpsideDown = brawFourCC("rtrq");
constexpr BlackmagicRawResolutionScale blackmagicRawResolutionScaleEighthUpsideDown = brawFourCC("htie");

// Reported by a processed image's GetResourceType and tells the caller how to read the pointer
// that GetResource returns.
constexpr BlackmagicRawResourceType blackmagicRawResourceTypeBufferCPU = brawFourCC("cpub");
constexpr BlackmagicRawResourceType blackmagicRawResourceTypeBufferMetal = brawFourCC("metb");
constexpr BlackmagicRawResourceType blackmagicRawResourceTypeBufferCUDA = brawFourCC("cudb");
constexpr BlackmagicRawResourceType blackmagicRawResourceTypeBufferOpenCL = brawFourCC("ocla");

// Component order in memory, first byte first.
constexpr BlackmagicRawResourceFormat blackmagicRawResourceFormatRGBAU8 = brawFourCC("rgba");
constexpr BlackmagicRawResourceFormat blackmagicRawResourceFormatBGRAU8 = brawFourCC("bgra");
// Set on a frame with SetResourceFormat and reported back by the processed image's
// GetResourceFormat.
constexpr BlackmagicRawResourceFormat blackmagicRawResourceFormatRGBU16 = brawFourCC("16il");
constexpr BlackmagicRawResourceFormat blackmagicRawResourceFormatRGBAU16 = brawFourCC("16al");
constexpr BlackmagicRawResourceFormat blackmagicRawResourceFormatBGRAU16 = brawFourCC("16la");
constexpr BlackmagicRawResourceFormat blackmagicRawResourceFormatRGBU16Planar = brawFourCC("16pl");
constexpr BlackmagicRawResourceFormat blackmagicRawResourceFormatRGBF32 = brawFourCC("f32s");
constexpr BlackmagicRawResourceFormat blackmagicRawResourceFormatRGBF32Planar = brawFourCC("f32p");
constexpr BlackmagicRawResourceFormat blackmagicRawResourceFormatBGRAF32 = brawFourCC("f32a");

// Keys for the clip processing attributes object, whose values travel as VARIANTs. Their allowed
// ranges and lists come from the constants interface for a given camera type.
constexpr BlackmagicRawClipProcessingAttribute blackmagicRawClipProcessingAttributeColorScienceGen =
    brawFourCC("csgn");
constexpr BlackmagicRawClipProcessingAttribute blackmagicRawClipProcessingAttributeGamma = brawFourCC("gama");
constexpr BlackmagicRawClipProcessingAttribute blackmagicRawClipProcessingAttributeGamut = brawFourCC("gamt");
constexpr BlackmagicRawClipProcessingAttribute blackmagicRawClipProcessingAttributeToneCurveContrast =
    brawFourCC("tcon");
constexpr BlackmagicRawClipProcessingAttribute blackmagicRawClipProcessingAttributeToneCurveSaturation =
    brawFourCC("tsat");
constexpr BlackmagicRawClipProcessingAttribute blackmagicRawClipProcessingAttributeToneCurveMidpoint =
    brawFourCC("tmid");
constexpr BlackmagicRawClipProcessingAttribute blackmagicRawClipProcessingAttributeToneCurveHighlights =
    brawFourCC("thih");
constexpr BlackmagicRawClipProcessingAttribute blackmagicRawClipProcessingAttributeToneCurveShadows =
    brawFourCC("tsha");
constexpr BlackmagicRawClipProcessingAttribute blackmagicRawClipProcessingAttributeToneCurveWhiteLevel =
    brawFourCC("twit");
constexpr BlackmagicRawClipProcessingAttribute blackmagicRawClipProcessingAttributeToneCurveBlackLevel =
    brawFourCC("tblk");
constexpr BlackmagicRawClipProcessingAttribute blackmagicRawClipProcessingAttributeToneCurveVideoBlackLevel =
    brawFourCC("tvbl");
constexpr BlackmagicRawClipProcessingAttribute blackmagicRawClipProcessingAttributeHighlightRecovery =
    brawFourCC("hlry");
constexpr BlackmagicRawClipProcessingAttribute blackmagicRawClipProcessingAttributeAnalogGain =
    brawFourCC("gain");
constexpr BlackmagicRawClipProcessingAttribute blackmagicRawClipProcessingAttributeAnalogGainIsConstant =
    brawFourCC("agic");
constexpr BlackmagicRawClipProcessingAttribute blackmagicRawClipProcessingAttributePost3DLUTMode =
    brawFourCC("lutm");
constexpr BlackmagicRawClipProcessingAttribute blackmagicRawClipProcessingAttributeEmbeddedPost3DLUTName =
    brawFourCC("emln");
constexpr BlackmagicRawClipProcessingAttribute blackmagicRawClipProcessingAttributeSidecarPost3DLUTName =
    brawFourCC("scln");
constexpr BlackmagicRawClipProcessingAttribute blackmagicRawClipProcessingAttributeGamutCompressionEnable =
    brawFourCC("gace");

// Keys for the per-frame attributes object, read and written as VARIANTs like the clip attributes.
constexpr BlackmagicRawFrameProcessingAttribute blackmagicRawFrameProcessingAttributeWhiteBalanceKelvin =
    brawFourCC("wbkv");
constexpr BlackmagicRawFrameProcessingAttribute blackmagicRawFrameProcessingAttributeWhiteBalanceTint =
    brawFourCC("wbtn");
constexpr BlackmagicRawFrameProcessingAttribute blackmagicRawFrameProcessingAttributeExposure =
    brawFourCC("expo");
constexpr BlackmagicRawFrameProcessingAttribute blackmagicRawFrameProcessingAttributeISO = brawFourCC("fiso");

// The value that a clip audio object's GetAudioFormat reports.
constexpr BlackmagicRawAudioFormat blackmagicRawAudioFormatPCMLittleEndian = brawFourCC("pcml");

// Ids fixed by the engine (configuration, clip audio, clip resolutions, extended clip), the rest ours.
constexpr IID IID_IBlackmagicRawFactory = {
    0x0c2b81c4, 0xba57, 0x4276, {0xb7, 0xf6, 0xcd, 0x32, 0x84, 0xca, 0x28, 0x2e}};
// QueryInterface compares these ids as a whole, so a single differing field makes the request
// fail.
constexpr IID IID_IBlackmagicRaw = {
    0xd9a81e7f, 0x85ca, 0x493c, {0x89, 0xfa, 0xd0, 0x32, 0x44, 0x26, 0x21, 0x14}};
constexpr IID IID_IBlackmagicRawConfiguration = {
    0xF8588A3D, 0xE31F, 0x45BD, {0x96, 0xC7, 0xA5, 0x64, 0x0E, 0xA8, 0xB8, 0xE7}};
constexpr IID IID_IBlackmagicRawPipelineIterator = {
    0xe505c2d7, 0x2f17, 0x46c4, {0x90, 0xf8, 0x58, 0x95, 0xc5, 0x79, 0x41, 0x29}};
constexpr IID IID_IBlackmagicRawPipelineDeviceIterator = {
    0xe5d89314, 0x10c0, 0x45ed, {0xaa, 0x8c, 0xb0, 0x97, 0xe0, 0x32, 0x08, 0x48}};
constexpr IID IID_IBlackmagicRawPipelineDevice = {
    0xf2050f04, 0x24aa, 0x4daf, {0x96, 0x4d, 0x17, 0xbc, 0x59, 0x13, 0x65, 0xa5}};
constexpr IID IID_IBlackmagicRawConstants = {
    0xce85fa27, 0xdce5, 0x4d87, {0x91, 0x7a, 0xc6, 0xef, 0x63, 0xd9, 0xfb, 0xda}};
constexpr IID IID_IBlackmagicRawToneCurve = {
    0x6665023f, 0xf876, 0x4c20, {0xa3, 0x58, 0x9f, 0x7a, 0x4d, 0x59, 0x5b, 0xd7}};
constexpr IID IID_IBlackmagicRawClip = {
    0x6da03f61, 0xce7d, 0x4dcf, {0xae, 0x63, 0xe8, 0x0a, 0xe7, 0xdf, 0xd4, 0x81}};
// None of the interfaces declared here returns an extended-clip, clip-audio or clip-resolutions
// object, so callers reach them through QueryInterface with these ids.
constexpr IID IID_IBlackmagicRawClipEx = {
    0xD260C7D0, 0x93BD, 0x4D68, {0xB6, 0x00, 0x93, 0xB4, 0xCA, 0xB7, 0xF8, 0x70}};
constexpr IID IID_IBlackmagicRawClipAudio = {
    0x76D4ACED, 0xE0D6, 0x45BB, {0xB5, 0x47, 0x56, 0xB7, 0x43, 0x5B, 0x2A, 0x1D}};
constexpr IID IID_IBlackmagicRawClipResolutions = {
    0x3070805E, 0xABE3, 0x498C, {0x9D, 0x77, 0x8C, 0x99, 0x1B, 0x2B, 0x77, 0xE5}};
constexpr IID IID_IBlackmagicRawMetadataIterator = {
    0x8a0b7f59, 0x06ca, 0x4ddd, {0xa5, 0x61, 0xcb, 0x5f, 0xbb, 0x0e, 0xff, 0x92}};
constexpr IID IID_IBlackmagicRawClipProcessingAttributes = {
    0x19ee668e, 0xda3f, 0x4fd8, {0xab, 0x6a, 0x50, 0xb2, 0x6f, 0x21, 0x44, 0x1c}};
constexpr IID IID_IBlackmagicRawFrameProcessingAttributes = {
    0x06276070, 0x984a, 0x4592, {0xab, 0x88, 0xa9, 0xa6, 0x99, 0xb0, 0xbb, 0xce}};
constexpr IID IID_IBlackmagicRawFrame = {
    0x24ae499c, 0xc2d5, 0x45c2, {0xb1, 0x96, 0xec, 0xdb, 0x30, 0x5a, 0x67, 0x51}};
constexpr IID IID_IBlackmagicRawProcessedImage = {
    0x40d1ad7c, 0x72dd, 0x43a3, {0xa1, 0x54, 0xbc, 0x69, 0x6b, 0x14, 0x9e, 0x46}};
constexpr IID IID_IBlackmagicRawJob = {
    0xb2bd672b, 0x689d, 0x46ff, {0x91, 0x4d, 0x82, 0x09, 0xcc, 0xe0, 0x6f, 0x82}};
// The id the engine's own callback object answers to when the SDK asks for it.
constexpr IID IID_IBlackmagicRawCallback = {
    0x31570473, 0xa070, 0x4290, {0xaf, 0xe7, 0x58, 0x4a, 0xb7, 0xb1, 0x4a, 0x4c}};

// Declared ahead because interfaces refer to each other before their full declarations; the
// callback, for instance, takes frame and clip pointers.
class IBlackmagicRaw;
class IBlackmagicRawClip;
class IBlackmagicRawFrame;
class IBlackmagicRawJob;
class IBlackmagicRawProcessedImage;
class IBlackmagicRawPipelineDevice;

// Next moves to the following entry, and GetKey and GetData read the current one. Under COM rules
// the caller owns the returned BSTR and VARIANT and must free them.
class IBlackmagicRawMetadataIterator : public IUnknown
{
public:
    virtual HRESULT Next() = 0;
    virtual HRESULT GetKey(BSTR* key) = 0;
    virtual HRESULT GetData(VARIANT* data) = 0;

protected:
    ~IBlackmagicRawMetadataIterator() = default;
};

// Returned by a clip's CloneClipProcessingAttributes and taken by the decode and trim job
// creators, so settings reach a job only through the object passed to it.
class IBlackmagicRawClipProcessingAttributes : public IUnknown
{
public:
    virtual HRESULT GetClipAttribute(BlackmagicRawClipProcessingAttribute attribute, VARIANT* value) = 0;
    virtual HRESULT SetClipAttribute(BlackmagicRawClipProcessingAttribute attribute, VARIANT* value) = 0;

protected:
    ~IBlackmagicRawClipProcessingAttributes() = default;
};

// Returned by a frame's CloneFrameProcessingAttributes and passed with the clip attributes when a
// decode or trim job is created.
class IBlackmagicRawFrameProcessingAttributes : public IUnknown
{
public:
    virtual HRESULT GetFrameAttribute(BlackmagicRawFrameProcessingAttribute attribute, VARIANT* value) = 0;
    virtual HRESULT SetFrameAttribute(BlackmagicRawFrameProcessingAttribute attribute, VARIANT* value) = 0;

protected:
    ~IBlackmagicRawFrameProcessingAttributes() = default;
};

// Delivered to ProcessComplete. GetResourceSizeBytes gives the byte length behind GetResource, and
// non-CPU resource types come with the context and queue from GetResourceContextAndCommandQueue.
class IBlackmagicRawProcessedImage : public IUnknown
{
public:
    virtual HRESULT GetWidth(uint32_t* width) = 0;
    virtual HRESULT GetHeight(uint32_t* height) = 0;
    virtual HRESULT GetResource(void** resource) = 0;
    virtual HRESULT GetResourceType(BlackmagicRawResourceType* type) = 0;
    virtual HRESULT GetResourceFormat(BlackmagicRawResourceFormat* format) = 0;
    virtual HRESULT GetResourceSizeBytes(uint32_t* sizeBytes) = 0;
    virtual HRESULT GetResourceContextAndCommandQueue(void** context, void** commandQueue) = 0;

protected:
    ~IBlackmagicRawProcessedImage() = default;
};

// Made by one of the CreateJob methods and started by Submit; its result arrives only through the
// callback. SetUserData attaches a caller pointer that GetUserData returns inside that callback.
class IBlackmagicRawJob : public IUnknown
{
public:
    virtual HRESULT Submit() = 0;
    virtual HRESULT Abort() = 0;
    virtual HRESULT SetUserData(void* userData) = 0;
    virtual HRESULT GetUserData(void** userData) = 0;

protected:
    ~IBlackmagicRawJob() = default;
};

// Implemented by the engine, called on SDK worker threads. Slot order is fixed (slots 3 to 10).
class IBlackmagicRawCallback : public IUnknown
{
public:
    // ReadComplete is slot 3, right after IUnknown's three slots. It hands over the frame of a
    // read job, from which the next job, decode and process, is created.
    virtual void ReadComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawFrame* frame) = 0;
    virtual void DecodeComplete(IBlackmagicRawJob* job, HRESULT result) = 0;
    virtual void ProcessComplete(IBlackmagicRawJob* job, HRESULT result,
                                 IBlackmagicRawProcessedImage* processedImage) = 0;
    // Progress and completion of a job made by a clip's CreateJobTrim.
    virtual void TrimProgress(IBlackmagicRawJob* job, float progress) = 0;
    virtual void TrimComplete(IBlackmagicRawJob* job, HRESULT result) = 0;
    // Sidecar reports name the clip, file and line rather than a job, because they arise while a
    // sidecar file is read.
    virtual void SidecarMetadataParseWarning(IBlackmagicRawClip* clip, BSTR fileName, uint32_t lineNumber,
                                             BSTR info) = 0;
    virtual void SidecarMetadataParseError(IBlackmagicRawClip* clip, BSTR fileName, uint32_t lineNumber,
                                           BSTR info) = 0;
    // Receives the userData that was given to the codec's PreparePipeline, since that call creates
    // no job.
    virtual void PreparePipelineComplete(void* userData, HRESULT result) = 0;

protected:
    ~IBlackmagicRawCallback() = default;
};

// Arrives in ReadComplete. The resolution scale and resource format set here describe the image
// that CreateJobDecodeAndProcessFrame's job will produce.
class IBlackmagicRawFrame : public IUnknown
{
public:
    virtual HRESULT GetFrameIndex(uint64_t* frameIndex) = 0;
    virtual HRESULT GetTimecode(BSTR* timecode) = 0;
    virtual HRESULT GetMetadataIterator(IBlackmagicRawMetadataIterator** iterator) = 0;
    virtual HRESULT GetMetadata(BSTR key, VARIANT* value) = 0;
    virtual HRESULT CloneFrameProcessingAttributes(IBlackmagicRawFrameProcessingAttributes** attributes) = 0;
    virtual HRESULT SetResolutionScale(BlackmagicRawResolutionScale scale) = 0;
    virtual HRESULT GetResolutionScale(BlackmagicRawResolutionScale* scale) = 0;
    virtual HRESULT SetResourceFormat(BlackmagicRawResourceFormat format) = 0;
    virtual HRESULT GetResourceFormat(BlackmagicRawResourceFormat* format) = 0;
    virtual HRESULT CreateJobDecodeAndProcessFrame(IBlackmagicRawClipProcessingAttributes* clipAttributes,
                                                   IBlackmagicRawFrameProcessingAttributes* frameAttributes,
                                                   IBlackmagicRawJob** job) = 0;

protected:
    ~IBlackmagicRawFrame() = default;
};

// Returned by the codec's OpenClip. GetFrameCount bounds the frame indices that CreateJobReadFrame
// and CreateJobTrim accept, and GetCameraType gives the key that the constants and tone-curve
// lookups take.
class IBlackmagicRawClip : public IUnknown
{
public:
    virtual HRESULT GetWidth(uint32_t* width) = 0;
    virtual HRESULT GetHeight(uint32_t* height) = 0;
    virtual HRESULT GetFrameRate(float* frameRate) = 0;
    virtual HRESULT GetFrameCount(uint64_t* frameCount) = 0;
    virtual HRESULT GetTimecodeForFrame(uint64_t frameIndex, BSTR* timecode) = 0;
    virtual HRESULT GetMetadataIterator(IBlackmagicRawMetadataIterator** iterator) = 0;
    virtual HRESULT GetMetadata(BSTR key, VARIANT* value) = 0;
    virtual HRESULT GetCameraType(BSTR* cameraType) = 0;
    virtual HRESULT CloneClipProcessingAttributes(IBlackmagicRawClipProcessingAttributes** attributes) = 0;
    virtual HRESULT GetSidecarFileAttached(bool* isAttached) = 0;
    // Reads the clip's sidecar file again; frames read from now on follow it.
    virtual HRESULT ReloadSidecarFile() = 0;
    virtual HRESULT CreateJobReadFrame(uint64_t frameIndex, IBlackmagicRawJob** job) = 0;
    virtual HRESULT CreateJobTrim(BSTR fileName, uint64_t frameIndex, uint64_t frameCount,
                                  IBlackmagicRawClipProcessingAttributes* clipAttributes,
                                  IBlackmagicRawFrameProcessingAttributes* frameAttributes,
                                  IBlackmagicRawJob** job) = 0;

protected:
    ~IBlackmagicRawClip() = default;
};

// GetMaxBitStreamSizeBytes gives a size that holds any single frame's bitstream, while
// GetBitStreamSizeBytes gives one frame's own size.
class IBlackmagicRawClipEx : public IUnknown
{
public:
    virtual HRESULT GetMaxBitStreamSizeBytes(uint32_t* maxBitStreamSizeBytes) = 0;
    virtual HRESULT GetBitStreamSizeBytes(uint64_t frameIndex, uint32_t* bitStreamSizeBytes) = 0;
    virtual HRESULT QueryTimecodeInfo(uint32_t* baseFrameIndex, bool* isDropFrameTimecode) = 0;

protected:
    ~IBlackmagicRawClipEx() = default;
};

// The four getters after GetAudioFormat sit at slots 4 to 7; callers reach them by slot.
class IBlackmagicRawClipAudio : public IUnknown
{
public:
    // GetAudioFormat is slot 3, which puts bit depth at 4, channel count at 5, sample rate at 6,
    // sample count at 7 and GetAudioSamples at 8.
    virtual HRESULT GetAudioFormat(BlackmagicRawAudioFormat* format) = 0;
    virtual HRESULT GetAudioBitDepth(uint32_t* bitDepth) = 0;
    virtual HRESULT GetAudioChannelCount(uint32_t* channelCount) = 0;
    virtual HRESULT GetAudioSampleRate(uint32_t* sampleRate) = 0;
    virtual HRESULT GetAudioSampleCount(uint64_t* sampleCount) = 0;
    // Reads at most maxSampleCount samples into buffer, which is bufferSizeBytes long, and reports
    // how many samples and bytes it wrote. For interleaved PCM one sample holds channelCount times
    // bitDepth/8 bytes, so two channels at 24 bits take 6 bytes and 1000 samples take 6000 bytes.
    virtual HRESULT GetAudioSamples(int64_t sampleFrameIndex, void* buffer, uint32_t bufferSizeBytes,
                                    uint32_t maxSampleCount, uint32_t* samplesRead, uint32_t* bytesRead) = 0;

protected:
    ~IBlackmagicRawClipAudio() = default;
};

// GetResolution accepts indices below GetResolutionCount. GetClosestScaleForResolution returns one
// of the reversed, bottom-row-first scale codes when requestUpsideDown is set.
class IBlackmagicRawClipResolutions : public IUnknown
{
public:
    virtual HRESULT GetResolutionCount(uint32_t* count) = 0;
    virtual HRESULT GetResolution(uint32_t index, uint32_t* width, uint32_t* height) = 0;
    virtual HRESULT GetClosestResolutionForScale(BlackmagicRawResolutionScale scale, uint32_t* width,
                                                 uint32_t* height) = 0;
    virtual HRESULT GetClosestScaleForResolution(uint32_t width, uint32_t height, bool requestUpsideDown,
                                                 BlackmagicRawResolutionScale* scale) = 0;

protected:
    ~IBlackmagicRawClipResolutions() = default;
};

// Every query is keyed by a camera type string as GetCameraType returns it. The list forms fill a
// VARIANT array and its element count, and isReadOnly tells whether the attribute may be set at
// all.
class IBlackmagicRawConstants : public IUnknown
{
public:
    virtual HRESULT GetClipProcessingAttributeRange(BSTR cameraType,
                                                    BlackmagicRawClipProcessingAttribute attribute,
                                                    VARIANT* minValue, VARIANT* maxValue,
                                                    bool* isReadOnly) = 0;
    virtual HRESULT GetClipProcessingAttributeList(BSTR cameraType,
                                                   BlackmagicRawClipProcessingAttribute attribute,
                                                   VARIANT* array, uint32_t* arrayElementCount,
                                                   bool* isReadOnly) = 0;
    virtual HRESULT GetFrameProcessingAttributeRange(BSTR cameraType,
                                                     BlackmagicRawFrameProcessingAttribute attribute,
                                                     VARIANT* minValue, VARIANT* maxValue,
                                                     bool* isReadOnly) = 0;
    virtual HRESULT GetFrameProcessingAttributeList(BSTR cameraType,
                                                    BlackmagicRawFrameProcessingAttribute attribute,
                                                    VARIANT* array, uint32_t* arrayElementCount,
                                                    bool* isReadOnly) = 0;
    // The ISO choices depend both on the analog gain and on whether that gain is constant, so the
    // same camera can return different lists.
    virtual HRESULT GetISOListForAnalogGain(BSTR cameraType, float analogGain, bool analogGainIsConstant,
                                            uint32_t* array, uint32_t* arrayElementCount,
                                            bool* isReadOnly) = 0;

protected:
    ~IBlackmagicRawConstants() = default;
};

// Fills the tone-curve values for a camera type, gamma and color-science generation, matching the
// tone-curve clip attributes one for one.
class IBlackmagicRawToneCurve : public IUnknown
{
public:
    virtual HRESULT GetToneCurve(BSTR cameraType, BSTR gamma, uint16_t gen, float* contrast,
                                 float* saturation, float* midpoint, float* highlights, float* shadows,
                                 float* blackLevel, float* whiteLevel, uint16_t* videoBlackLevel) = 0;

protected:
    ~IBlackmagicRawToneCurve() = default;
};

// Made by a device iterator's CreateDevice and handed to the configuration's SetFromDevice.
// GetPipeline also returns the device's context and command queue.
class IBlackmagicRawPipelineDevice : public IUnknown
{
public:
    virtual HRESULT SetBestInstructionSet() = 0;
    virtual HRESULT SetInstructionSet(BlackmagicRawInstructionSet instructionSet) = 0;
    virtual HRESULT GetInstructionSet(BlackmagicRawInstructionSet* instructionSet) = 0;
    virtual HRESULT GetIndex(uint32_t* deviceIndex) = 0;
    virtual HRESULT GetName(BSTR* name) = 0;
    virtual HRESULT GetInterop(BlackmagicRawInterop* interop) = 0;
    virtual HRESULT GetPipeline(BlackmagicRawPipeline* pipeline, void** context, void** commandQueue) = 0;
    virtual HRESULT GetPipelineName(BSTR* pipelineName) = 0;

protected:
    ~IBlackmagicRawPipelineDevice() = default;
};

// Next steps to the following pipeline, and the getters describe the current one.
class IBlackmagicRawPipelineIterator : public IUnknown
{
public:
    virtual HRESULT Next() = 0;
    virtual HRESULT GetName(BSTR* name) = 0;
    virtual HRESULT GetInterop(BlackmagicRawInterop* interop) = 0;
    virtual HRESULT GetPipeline(BlackmagicRawPipeline* pipeline) = 0;

protected:
    ~IBlackmagicRawPipelineIterator() = default;
};

// Walks the devices of one pipeline and interop; CreateDevice builds a device object for the
// current entry.
class IBlackmagicRawPipelineDeviceIterator : public IUnknown
{
public:
    virtual HRESULT Next() = 0;
    virtual HRESULT GetPipeline(BlackmagicRawPipeline* pipeline) = 0;
    virtual HRESULT GetInterop(BlackmagicRawInterop* interop) = 0;
    virtual HRESULT CreateDevice(IBlackmagicRawPipelineDevice** device) = 0;

protected:
    ~IBlackmagicRawPipelineDeviceIterator() = default;
};

// Chooses the pipeline along with its context and command queue, the CPU thread count, and whether
// metadata is written per frame. IsPipelineSupported can check a pipeline before it is set.
class IBlackmagicRawConfiguration : public IUnknown
{
public:
    virtual HRESULT SetPipeline(BlackmagicRawPipeline pipeline, void* context, void* commandQueue) = 0;
    virtual HRESULT GetPipeline(BlackmagicRawPipeline* pipeline, void** context, void** commandQueue) = 0;
    virtual HRESULT IsPipelineSupported(BlackmagicRawPipeline pipeline, bool* pipelineSupported) = 0;
    virtual HRESULT SetCPUThreads(uint32_t threadCount) = 0;
    virtual HRESULT GetCPUThreads(uint32_t* threadCount) = 0;
    virtual HRESULT GetMaxCPUThreadCount(uint32_t* threadCount) = 0;
    virtual HRESULT SetWriteMetadataPerFrame(bool writePerFrame) = 0;
    virtual HRESULT GetWriteMetadataPerFrame(bool* writePerFrame) = 0;
    virtual HRESULT SetFromDevice(IBlackmagicRawPipelineDevice* pipelineDevice) = 0;

protected:
    ~IBlackmagicRawConfiguration() = default;
};

class IBlackmagicRaw : public IUnknown
{
public:
    virtual HRESULT OpenClip(BSTR fileName, IBlackmagicRawClip** clip) = 0;
    virtual HRESULT SetCallback(IBlackmagicRawCallback* callback) = 0;
    virtual HRESULT PreparePipeline(BlackmagicRawPipeline pipeline, void* context, void* commandQueue,
                                    void* userData) = 0;
    virtual HRESULT FlushJobs() = 0;

protected:
    ~IBlackmagicRaw() = default;
};

// The root object, from which the codec and both pipeline iterators are created.
class IBlackmagicRawFactory : public IUnknown
{
public:
    virtual HRESULT CreateCodec(IBlackmagicRaw** codec) = 0;
    virtual HRESULT CreatePipelineIterator(BlackmagicRawInterop interop,
                                           IBlackmagicRawPipelineIterator** iterator) = 0;
    virtual HRESULT CreatePipelineDeviceIterator(BlackmagicRawPipeline pipeline, BlackmagicRawInterop interop,
                                                 IBlackmagicRawPipelineDeviceIterator** iterator) = 0;

protected:
    ~IBlackmagicRawFactory() = default;
};

// The library's only entry; returns null when the factory cannot be made.
extern "C"
{
    // Resolved from the library by the name below; the caller owns the returned factory and
    // releases it.
    typedef IBlackmagicRawFactory* (*CreateBlackmagicRawFactoryInstanceFn)();
}
// Must match the exported symbol exactly, because the entry is looked up by this text at run time.
constexpr const char* kCreateBlackmagicRawFactoryInstanceName = "CreateBlackmagicRawFactoryInstance";
constexpr const char* kBlackmagicRawLibraryName = "BlackmagicRawAPI.dll";
