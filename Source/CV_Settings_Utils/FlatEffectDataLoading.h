#pragma once
// Reading stored flat records: the size check, and the step-by-step upgrade of every older version to the
// current one, so that projects saved by any earlier release open with their settings.
#include "FlatEffectData.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>

// A stored record of a newer release than this one: it cannot be read, and the text tells the user why.
class NewerFlatRecordError : public std::runtime_error
{
public:
    NewerFlatRecordError();
};

// True when the version is 0 to 6 and the size is that version's size.
[[nodiscard]] bool checkFlatDataSize(uint64_t size, uint16_t version);

// Brings a stored record to the current version. No bytes: false, `result` untouched. The current version:
// `result` gets a copy, false. Versions 0 to 5: `result` gets the upgraded record, true. A version above 6
// throws NewerFlatRecordError with the message for the user; a record shorter or longer than its version's
// size throws ByteReaderError. `result` is untouched whenever it throws.
[[nodiscard]] bool loadFromAnyVersion(std::unique_ptr<FlatEffectData>& result,
                                      std::span<const std::byte> stored);

// One upgrade step each: `out` must be zero-filled; every field moves to its place in the next version and
// the fields that version adds get their values.
void loadFromVersion0to1(const FlatEffectDataV0& in, FlatEffectDataV1& out);
void loadFromVersion1to2(const FlatEffectDataV1& in, FlatEffectDataV2& out);
void loadFromVersion2to3(const FlatEffectDataV2& in, FlatEffectDataV3& out);
void loadFromVersion3to4(const FlatEffectDataV3& in, FlatEffectDataV4& out);
void loadFromVersion4to5(const FlatEffectDataV4& in, FlatEffectDataV5& out);
void loadFromVersion5to6(const FlatEffectDataV5& in, FlatEffectData& out);
void loadSlotFromVersion3(const FlatEffectDataV3& in, FlatDecodeParamsV4& out);
void loadSlotFromVersion4to5(const FlatDecodeParamsV4& in, FlatDecodeParamsV5& out);
void loadSlotFromVersion5to6(const FlatDecodeParamsV5& in, FlatDecodeParams& out);
