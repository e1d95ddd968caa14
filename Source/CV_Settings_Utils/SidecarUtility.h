#pragma once
// Blackmagic RAW sidecar files: the 18 RAW keys read into and written from a clip's settings, in the JSON key
// scheme that preset files share (with an "active" companion per key there).
#include "JsonFile.h"
#include "SettingsTables.h"
#include "SharedPrefs.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

enum SidecarReadResult : int
{
    kSidecarRead = 0,
    kSidecarUnreadable = 1,
    kSidecarWrongType = 3,
    kSidecarInvalidJson = 4,
    kSidecarMissing = 5,
    kSidecarTooLarge = 6,
    // Valid JSON beyond what the reader takes (a number beyond a double, nesting too deep).
    kSidecarUnreadableJson = 7
};

enum SidecarWriteResult : int
{
    kSidecarWritten = 0,
    kSidecarWriteFailed = 2
};

// A fixed UTF-16 text field of a record; a text read into it is cut to capacity - 1 units.
struct RawTextField
{
    char16_t* data;
    size_t capacity;
};

// Where a read value goes; the alternative is the kind: float, u16, u32, i16, flag (u8 0 or 1), text.
using RawValueTarget = std::variant<float*, uint16_t*, uint32_t*, int16_t*, uint8_t*, RawTextField>;
// A value to write, in the same kinds; a flag is a bool.
using RawValue = std::variant<float, uint16_t, uint32_t, int16_t, bool, std::wstring>;

// Reads the file's RAW keys into the prefs' clip and frame attributes; keys that are absent leave their
// field.
[[nodiscard]] int readSidecarFile(const std::wstring& path, SharedPrefs& prefs);
// The same; on kSidecarWrongType `problem` names the first refused key, the value it held and what it must
// hold, on kSidecarUnreadableJson what the reader does not take.
[[nodiscard]] int readSidecarFile(const std::wstring& path, SharedPrefs& prefs, std::wstring& problem);
// Reads the 18 keys, each one attempted; kSidecarWrongType when any had the wrong type, else kSidecarRead.
// `problem`, when given and still empty, takes the description of the first refused key.
[[nodiscard]] int readRawParamsFromJson(const JsonFile& json, ClipAttributes& clip, FrameAttributes& frame,
                                        uint32_t& mask, std::wstring* problem = nullptr);
// Reads one key into `target` and sets its mask bit: the companion's verdict when the file has an integer
// companion, otherwise whether the value was read. A wrong type sets `errorCode` to kSidecarWrongType and,
// when `problem` is given and still empty, describes the refused value there.
void getValueAndActiveState(std::string_view key, RawParam bit, const JsonFile& json, int& errorCode,
                            uint32_t& mask, RawValueTarget target, bool perFrame,
                            std::wstring* problem = nullptr);

// Merges the prefs' values into the file: members of other applications are written back byte for byte, in
// their order, followed by our keys; the LUT member gets one entry per line. A file that cannot be read, is
// too large, or whose update would not be valid JSON is refused and left untouched; one that is not valid
// JSON is kept beside it ("<path>.bak", or the first free "<path>.bak.<n>") and replaced.
[[nodiscard]] int writeSidecarFromPrefs(const std::wstring& path, const SharedPrefs& prefs);
// The same, with the reason of a refusal or failure for the user.
[[nodiscard]] int writeSidecarFromPrefs(const std::wstring& path, const SharedPrefs& prefs,
                                        std::wstring& reason);
void writeRawParamsToJson(JsonFile& json, const ClipAttributes& clip, const FrameAttributes& frame,
                          uint32_t mask, bool withCompanions);
// Replaces the key (and, with a companion, "cv_<key>_active") by a new member at the end of the document.
// A per-frame key holds an object with one member named by `timecode`.
void setValueAndActiveState(std::string_view key, RawParam bit, JsonFile& json, uint32_t mask,
                            const RawValue& value, bool perFrame, std::string_view timecode,
                            bool withCompanion);
