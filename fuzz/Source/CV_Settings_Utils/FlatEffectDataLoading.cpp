// Stored flat records as a host hands them back: any bytes, with the claimed version taken from the first
// byte so that every version's loader and upgrade chain is reached.
#include "FlatEffectDataLoading.h"

#include "ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Versions 7 and 8 stand for records of a newer release.
    const uint16_t version = data[0] % 9;
    std::vector<std::byte> record(reinterpret_cast<const std::byte*>(data + 1),
                                  reinterpret_cast<const std::byte*>(data + size));
    if (record.size() >= 4)
    {
        record[2] = static_cast<std::byte>(version & 0xFF);
        record[3] = static_cast<std::byte>(version >> 8);
    }
    (void)checkFlatDataSize(record.size(), version);
    try
    {
        std::unique_ptr<FlatEffectData> result;
        if (loadFromAnyVersion(result, record) || result != nullptr)
            (void)flatEffectDataToString(*result);
    }
    // Only the loader's own refusals are expected; any other exception is a finding.
    catch (const ByteReaderError&)
    {
    }
    catch (const NewerFlatRecordError&)
    {
    }
    return 0;
}
