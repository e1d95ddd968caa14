/*
 * Lays out the importer selector records byte for byte, packed to 1-byte alignment, so fields sit
 * exactly at the offsets the static asserts name, including odd ones such as 145 and 4837, and
 * 8-byte pointers and integers can be misaligned. Every record's total size is asserted, so
 * growing a reserved array or moving a field fails to compile instead of silently shifting every
 * later field. Frame and source records nest: aiAsyncRequest embeds a whole imSourceVideoRec,
 * which points to an array of imFrameFormat entries. Two inline helpers copy the UTF-16 match name
 * of imFileInfoRec8 in and out.
 */
#pragma once
// The records the importer selectors carry, byte-exact. Each offset the importer reads or writes is checked
// below; the names of fields whose meaning belongs to the host are their offsets. ours: every total size,
// and every layout marked ours.
#include "host/common/fourcc.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C"
{
#pragma pack(push, 1)

    // ours: a host string names an entry of the host's string table.
    struct PrSDKString
    {
        // Two 64-bit words make the asserted 16 bytes; the record is embedded in imFileInfoRec8
        // and pointed to by imQueryInputFileListRec.
        uint64_t id;
        uint64_t reserved;
    };

    // imInit param1
    struct imImportInfoRec
    {
        uint8_t reserved0[8];
        int32_t value8;
        int32_t value12;
        uint8_t reserved16[20];
        // Sits at 36, which is not a multiple of 8; only the 1-byte packing allows it, so code
        // must not take its address as an aligned int64_t pointer.
        int64_t value36;
        int64_t value44;
        int32_t value52;
        uint8_t reserved56[8];
        int32_t value64;
        int32_t value68;
        int32_t value72;
        uint8_t reserved76[16];
        int32_t value92;
        uint8_t reserved96[4];
        int32_t value100;
        // Runs from 104 to 144, leaving value145 at an odd offset; the three bytes after it bring
        // the record to 152.
        uint8_t reserved104[41];
        int32_t value145;
        uint8_t reserved149[3];
    };

    // imOpenFile8 param2
    struct imFileOpenRec8
    {
        uint8_t reserved0[8];
        uint32_t fileType;
        const char16_t* path;
        // The path pointer fills 12 to 19, so this intptr_t starts at 20 and the reserved block
        // runs 28 to 47, putting inReadWrite at 48.
        intptr_t fileRef;
        uint8_t reserved28[20];
        int32_t inReadWrite; // 1 asks for write access
        uint32_t pad;
    };

    // imGetInfo8 param1 and imPerformSourceSettingsCommand param1
    struct imFileAccessRec8
    {
        uint8_t reserved0[12];
        const char16_t* path;
        // The path ends at 20, and these four bytes bring the record to the asserted 24.
        uint32_t pad;
    };

    // imGetInfo8 param2
    struct imFileInfoRec8
    {
        uint8_t hasVideo;
        uint8_t hasAudio;
        // Follows two single bytes, so both dimensions sit at the unaligned offsets 2 and 6.
        int32_t imageWidth;
        int32_t imageHeight;
        uint8_t reserved10[2];
        int16_t value12;
        uint32_t subType;
        uint8_t value18;
        uint8_t value19;
        uint8_t reserved20[2];
        uint64_t value22;
        // The union overlays the 16-bit value30 on two bytes, so writing isStill changes the high
        // byte of value30 on a little-endian build and writing value30 changes isStill.
        union
        {
            int16_t value30;
            struct
            {
                uint8_t value30Low;
                uint8_t isStill; // 1 when the clip has exactly one frame
            };
        };
        uint8_t value32;
        uint8_t reserved33;
        int32_t value34;
        int32_t value38;
        uint8_t value42;
        uint8_t reserved43[3];
        int32_t importerID;
        int32_t value50;
        uint64_t value54;
        uint64_t value62;
        uint64_t value70;
        int32_t value78;
        // The 16-byte string fills 82 to 97, and the 64 reserved bytes after it carry timeScale to
        // 162.
        PrSDKString formatName;
        uint8_t reserved98[64];
        // With timeScale 24000 and sampleSize 1001 the rate is 24000 / 1001, about 23.976 frames
        // per second.
        int32_t timeScale;  // frame-rate numerator
        int32_t sampleSize; // frame-rate denominator
        uint8_t reserved170[4];
        int32_t audioNumChannels;
        float audioSampleRate;
        int32_t audioSampleType;
        int64_t audioNumSampleFrames; // ours: the offset
        int32_t value194;
        // The pointers land at 198 and 206, neither 8-byte aligned, so they are reached only
        // through the packed struct.
        char** privateData;
        void* prefs;
        uint8_t value214;
        // 215 plus 517 brings pluginID to 732, as asserted.
        uint8_t reserved215[517];
        int32_t pluginID;
        int16_t value736;
        // 738 plus 4097 brings value4835 to 4835, which leaves the match name at the odd offset
        // 4837.
        uint8_t reserved738[4097];
        uint8_t value4835;
        uint8_t reserved4836;
        // 256 UTF-16 units are 512 bytes, from 4837 to 5348, so durationFrames begins at 5349.
        char16_t sourceSettingsMatchName[256];
        int64_t durationFrames;
        int64_t value5357;
        uint8_t reserved5365[8];
        uint8_t value5373;
        // value5373 and these two bytes end the record at 5376.
        uint8_t reserved5374[2];
    };

    // imGetIndFormat param2
    struct imIndFormatRec
    {
        uint32_t filetype;
        uint32_t flags;
        int32_t value8;
        // The names are fixed 8-bit buffers: 256 bytes at 12, 32 at 268 and 256 at 300, then 204
        // reserved bytes reach 760.
        char formatName[256];
        char formatShortName[32];
        char platformExtension[256];
        uint8_t reserved556[204];
        int32_t value760;
        uint32_t pad;
    };

    // imGetIndPixelFormat param2
    struct imIndPixelFormatRec
    {
        uint8_t reserved0[8];
        // The first 8 bytes are skipped, so the format code is read or written at offset 8.
        uint32_t outPixelFormat;
        uint32_t pad;
    };

    // imGetTimeInfo8 param2
    struct imTimeInfoRec8
    {
        char** privateData;
        uint8_t reserved8[8];
        // Eighteen characters at 16, then 370 reserved bytes, put value404 at 404 and the total at
        // 408.
        char orgtime[18];
        uint8_t reserved34[370];
        int32_t value404;
    };

    // imGetPreferredFrameSize param1
    struct imPreferredFrameSizeRec
    {
        char** privateData;
        uint8_t reserved8[8];
        // After the 8-byte handle and 8 reserved bytes the four 32-bit fields sit at 16, 20, 24
        // and 28.
        uint32_t inPixelFormat;
        int32_t inIndex;
        int32_t outWidth;
        int32_t outHeight;
    };

    // imGetPrefs8 param2
    struct imGetPrefsRec
    {
        void* prefs;
        int32_t prefsLength;
        // Pads the record to 16 after the 4-byte length at 8.
        uint32_t pad;
    };

    // imPerformSourceSettingsCommand param2
    struct imPerformSourceSettingsCommandRec
    {
        // Dereferencing once yields the record pointer itself, whose block is
        // sourceSettingsDataSize bytes.
        void** sourceSettingsData; // points at the effect's record pointer
        int32_t sourceSettingsDataSize;
        uint32_t pad;
    };

    // imCreateAsyncImporter param1
    struct imAsyncImporterCreationRec
    {
        char** privateData;
        uint8_t reserved8[8];
        // Has the same signature as xAsyncImportEntryFunc, so the selectors it is called with are
        // the AsyncImporterSelector values.
        int32_t (*outAsyncEntry)(int32_t selector, void* param);
        void* outAsyncPrivateData;
    };

    // One accepted frame format.
    struct imFrameFormat
    {
        int32_t inFrameWidth;
        int32_t inFrameHeight;
        // Packed to 12 bytes, so in the array inFrameFormats points to, entry i starts at byte 12
        // times i with no gaps.
        uint32_t inPixelFormat;
    };

    using PPixHand = struct PPixOpaque*; // ours: an opaque host frame

    struct imSourceVideoRec
    {
        void* inPrivateData; // the reader
        uint8_t reserved8[4];
        // The reader pointer and 4 reserved bytes put the time at 12, and the format array pointer
        // follows at 20.
        int64_t inFrameTime;
        imFrameFormat* inFrameFormats;
        int32_t inNumFrameFormats;
        uint8_t reserved32[4];
        // A pointer to a frame handle, so a frame is returned by writing through it.
        PPixHand* outFrame;
        void* inPrefs;
        int32_t inPrefsSize;
        uint8_t reserved56[20];
        // The 20 reserved bytes from 56 bring the context to 76, and the record to 80.
        int32_t inRenderContext;
    };

    // InitiateAsyncRead and CancelAsyncRead
    struct aiAsyncRequest
    {
        void* inPrivateData; // the reader
        uint8_t reserved8[4];
        // The 80-byte record is embedded whole from 12 to 91, and the pad brings the request to
        // 96.
        imSourceVideoRec inSourceRec;
        uint32_t pad;
    };

    // ContinueToWaitForAsyncIO
    struct aiContinueToWaitRec
    {
        void* inPrivateData;
        uint8_t reserved8[40];
        // The 40 reserved bytes after the 8-byte pointer put this at 48, giving the total 56.
        int64_t* outWait;
    };

    // selector 65 param2. ours: the offsets.
    struct imClipFrameDescriptorRec
    {
        void* inPrefs;
        // Seven 32-bit values each: the input array spans 8 to 35 and the output 36 to 63.
        int32_t inDescriptor[7];
        int32_t outDescriptor[7];
    };

    // ImportAudio7 param2. ours: the layout.
    struct imImportAudioRec7
    {
        int64_t position; // negative: go on after the last block
        uint32_t size;    // sample frames asked
        // Keeps the buffer pointer at 16, an 8-byte boundary, after the 32-bit size at 8.
        uint32_t pad;
        float** buffer; // one buffer per channel
        char** privateData;
    };

    // imQueryInputFileList param1. ours: the layout past the handle.
    struct imQueryInputFileListRec
    {
        char** privateData;
        int32_t numOutFilePaths;
        uint32_t pad;
        // numOutFilePaths at 8 is followed by 4 pad bytes, so the array pointer sits at 16.
        PrSDKString* outContentStateFilePaths;
    };

    // imAnalysis param2. ours: the layout past the handle.
    struct imAnalysisRec
    {
        char** privateData;
        int32_t bufferSize;
        uint32_t pad;
        // bufferSize at 8 and 4 pad bytes put the buffer pointer at 16.
        char* buffer;
    };

#pragma pack(pop)
}

static_assert(sizeof(PrSDKString) == 16);
static_assert(sizeof(imImportInfoRec) == 152);
static_assert(offsetof(imImportInfoRec, value8) == 8 && offsetof(imImportInfoRec, value12) == 12);
static_assert(offsetof(imImportInfoRec, value36) == 36 && offsetof(imImportInfoRec, value44) == 44);
static_assert(offsetof(imImportInfoRec, value52) == 52 && offsetof(imImportInfoRec, value64) == 64);
static_assert(offsetof(imImportInfoRec, value68) == 68 && offsetof(imImportInfoRec, value72) == 72);
static_assert(offsetof(imImportInfoRec, value92) == 92 && offsetof(imImportInfoRec, value100) == 100);
static_assert(offsetof(imImportInfoRec, value145) == 145);

static_assert(sizeof(imFileOpenRec8) == 56);
static_assert(offsetof(imFileOpenRec8, fileType) == 8 && offsetof(imFileOpenRec8, path) == 12);
static_assert(offsetof(imFileOpenRec8, fileRef) == 20 && offsetof(imFileOpenRec8, inReadWrite) == 48);

static_assert(sizeof(imFileAccessRec8) == 24 && offsetof(imFileAccessRec8, path) == 12);

static_assert(sizeof(imFileInfoRec8) == 5376);
static_assert(offsetof(imFileInfoRec8, hasAudio) == 1 && offsetof(imFileInfoRec8, imageWidth) == 2);
static_assert(offsetof(imFileInfoRec8, imageHeight) == 6 && offsetof(imFileInfoRec8, value12) == 12);
static_assert(offsetof(imFileInfoRec8, subType) == 14 && offsetof(imFileInfoRec8, value18) == 18);
static_assert(offsetof(imFileInfoRec8, value19) == 19 && offsetof(imFileInfoRec8, value22) == 22);
static_assert(offsetof(imFileInfoRec8, value30) == 30 && offsetof(imFileInfoRec8, isStill) == 31);
static_assert(offsetof(imFileInfoRec8, value32) == 32 && offsetof(imFileInfoRec8, value34) == 34);
static_assert(offsetof(imFileInfoRec8, value38) == 38 && offsetof(imFileInfoRec8, value42) == 42);
static_assert(offsetof(imFileInfoRec8, importerID) == 46 && offsetof(imFileInfoRec8, value50) == 50);
static_assert(offsetof(imFileInfoRec8, value54) == 54 && offsetof(imFileInfoRec8, value62) == 62);
static_assert(offsetof(imFileInfoRec8, value70) == 70 && offsetof(imFileInfoRec8, value78) == 78);
static_assert(offsetof(imFileInfoRec8, formatName) == 82 && offsetof(imFileInfoRec8, timeScale) == 162);
static_assert(offsetof(imFileInfoRec8, sampleSize) == 166 &&
              offsetof(imFileInfoRec8, audioNumChannels) == 174);
static_assert(offsetof(imFileInfoRec8, audioSampleRate) == 178);
static_assert(offsetof(imFileInfoRec8, audioSampleType) == 182);
static_assert(offsetof(imFileInfoRec8, audioNumSampleFrames) == 186);
static_assert(offsetof(imFileInfoRec8, value194) == 194 && offsetof(imFileInfoRec8, privateData) == 198);
static_assert(offsetof(imFileInfoRec8, prefs) == 206 && offsetof(imFileInfoRec8, value214) == 214);
static_assert(offsetof(imFileInfoRec8, pluginID) == 732 && offsetof(imFileInfoRec8, value736) == 736);
static_assert(offsetof(imFileInfoRec8, value4835) == 4835);
static_assert(offsetof(imFileInfoRec8, sourceSettingsMatchName) == 4837);
static_assert(offsetof(imFileInfoRec8, durationFrames) == 5349 &&
              offsetof(imFileInfoRec8, value5357) == 5357);
static_assert(offsetof(imFileInfoRec8, value5373) == 5373);

static_assert(sizeof(imIndFormatRec) == 768);
static_assert(offsetof(imIndFormatRec, flags) == 4 && offsetof(imIndFormatRec, value8) == 8);
static_assert(offsetof(imIndFormatRec, formatName) == 12 && offsetof(imIndFormatRec, formatShortName) == 268);
static_assert(offsetof(imIndFormatRec, platformExtension) == 300 &&
              offsetof(imIndFormatRec, value760) == 760);

static_assert(sizeof(imIndPixelFormatRec) == 16 && offsetof(imIndPixelFormatRec, outPixelFormat) == 8);
static_assert(sizeof(imTimeInfoRec8) == 408 && offsetof(imTimeInfoRec8, orgtime) == 16);
static_assert(offsetof(imTimeInfoRec8, value404) == 404);

static_assert(sizeof(imPreferredFrameSizeRec) == 32 &&
              offsetof(imPreferredFrameSizeRec, inPixelFormat) == 16);
static_assert(offsetof(imPreferredFrameSizeRec, inIndex) == 20 &&
              offsetof(imPreferredFrameSizeRec, outWidth) == 24);
static_assert(offsetof(imPreferredFrameSizeRec, outHeight) == 28);

static_assert(sizeof(imGetPrefsRec) == 16 && offsetof(imGetPrefsRec, prefsLength) == 8);
static_assert(sizeof(imPerformSourceSettingsCommandRec) == 16);
static_assert(offsetof(imPerformSourceSettingsCommandRec, sourceSettingsDataSize) == 8);

static_assert(sizeof(imAsyncImporterCreationRec) == 32);
static_assert(offsetof(imAsyncImporterCreationRec, outAsyncEntry) == 16);
static_assert(offsetof(imAsyncImporterCreationRec, outAsyncPrivateData) == 24);

static_assert(sizeof(imFrameFormat) == 12);
static_assert(sizeof(imSourceVideoRec) == 80 && offsetof(imSourceVideoRec, inFrameTime) == 12);
static_assert(offsetof(imSourceVideoRec, inFrameFormats) == 20);
static_assert(offsetof(imSourceVideoRec, inNumFrameFormats) == 28 &&
              offsetof(imSourceVideoRec, outFrame) == 36);
static_assert(offsetof(imSourceVideoRec, inPrefs) == 44 && offsetof(imSourceVideoRec, inPrefsSize) == 52);
static_assert(offsetof(imSourceVideoRec, inRenderContext) == 76);
static_assert(sizeof(aiAsyncRequest) == 96 && offsetof(aiAsyncRequest, inSourceRec) == 12);
static_assert(sizeof(aiContinueToWaitRec) == 56 && offsetof(aiContinueToWaitRec, outWait) == 48);

static_assert(sizeof(imClipFrameDescriptorRec) == 64);
static_assert(offsetof(imClipFrameDescriptorRec, inDescriptor) == 8);
static_assert(offsetof(imClipFrameDescriptorRec, outDescriptor) == 36);

static_assert(sizeof(imImportAudioRec7) == 32 && offsetof(imImportAudioRec7, size) == 8);
static_assert(offsetof(imImportAudioRec7, buffer) == 16 && offsetof(imImportAudioRec7, privateData) == 24);

static_assert(sizeof(imQueryInputFileListRec) == 24);
static_assert(offsetof(imQueryInputFileListRec, numOutFilePaths) == 8);
static_assert(offsetof(imQueryInputFileListRec, outContentStateFilePaths) == 16);
static_assert(sizeof(imAnalysisRec) == 24 && offsetof(imAnalysisRec, bufferSize) == 8);
static_assert(offsetof(imAnalysisRec, buffer) == 16);

namespace host
{
constexpr uint32_t kBrawFileType = fourCC("BRAW");
// Equals the element count of sourceSettingsMatchName, so a helper array of this size is exactly
// the field's 512 bytes.
constexpr size_t kMatchNameCapacity = 256;

// The match name sits at an odd offset, so it is only ever copied as bytes, never read as char16_t in place.
inline void readMatchName(const imFileInfoRec8& info, char16_t (&out)[kMatchNameCapacity])
{
    // Copies all 512 bytes, starting at the record's address plus 4837, whatever lies past a
    // terminator; no null ending is added or checked.
    std::memcpy(out,
                reinterpret_cast<const unsigned char*>(&info) +
                    offsetof(imFileInfoRec8, sourceSettingsMatchName),
                sizeof out);
}
// Overwrites the whole field with the caller's array as is, so any terminator must already be in
// name.
inline void writeMatchName(imFileInfoRec8& info, const char16_t (&name)[kMatchNameCapacity])
{
    std::memcpy(reinterpret_cast<unsigned char*>(&info) + offsetof(imFileInfoRec8, sourceSettingsMatchName),
                name, sizeof name);
}
} // namespace host
