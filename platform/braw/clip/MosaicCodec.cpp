/*
 * Converts between a width x height 12-bit mosaic and the deflated bytes stored per frame.
 * encodeMosaic replaces each sample with its difference from the sample two to the left, packs
 * pairs into three bytes and compresses. decodeMosaic inflates, unpacks and adds the differences
 * back.
 */
#include "braw/clip/MosaicCodec.h"

#include "braw/clip/ClipError.h"

#include <string>
#include <zlib.h>

namespace corvanta::braw
{
namespace
{
size_t packedSize(uint32_t width, uint32_t height)
{
    // Two 12-bit samples take three bytes, e.g. 4 x 2 gives 8 samples and 12 bytes.
    return static_cast<size_t>(width) * height / 2 * 3;
}
} // namespace

std::vector<uint8_t> encodeMosaic(const std::vector<uint16_t>& mosaic, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> packed(packedSize(width, height));
    size_t out = 0;
    uint16_t pending = 0;
    bool havePending = false;
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint16_t* row = mosaic.data() + static_cast<size_t>(y) * width;
        for (uint32_t x = 0; x < width; ++x)
        {
            // Residual modulo 4096. The first two samples of each row are predicted from 0 and so
            // stored raw. For example, 100 followed two places later by 90 gives (90 - 100) &
            // 0xFFF = 4086.
            const uint16_t residual = static_cast<uint16_t>((row[x] - (x >= 2 ? row[x - 2] : 0)) & 0xFFF);
            // The pending sample carries across row ends, so a pair may span two rows.
            if (!havePending)
            {
                pending = residual;
                havePending = true;
                continue;
            }
            // First sample's low 8 bits, then its high 4 bits under the second's low 4 bits, then
            // the second's high 8 bits.
            packed[out++] = static_cast<uint8_t>(pending & 0xFF);
            packed[out++] = static_cast<uint8_t>((pending >> 8) | ((residual & 0xF) << 4));
            packed[out++] = static_cast<uint8_t>(residual >> 4);
            havePending = false;
        }
    }
    uLongf compressedSize = compressBound(static_cast<uLong>(packed.size()));
    std::vector<uint8_t> compressed(compressedSize);
    // Level 1 is zlib's fastest setting.
    if (compress2(compressed.data(), &compressedSize, packed.data(), static_cast<uLong>(packed.size()), 1) !=
        Z_OK)
    {
        throw ClipError("Frame could not be compressed");
    }
    compressed.resize(compressedSize);
    return compressed;
}

std::vector<uint16_t> decodeMosaic(const uint8_t* bytes, size_t size, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> packed(packedSize(width, height));
    uLongf packedBytes = static_cast<uLongf>(packed.size());
    const int status = uncompress(packed.data(), &packedBytes, bytes, static_cast<uLong>(size));
    if (status != Z_OK || packedBytes != packed.size())
    {
        throw ClipError("frame data does not inflate to a " + std::to_string(width) + "x" +
                        std::to_string(height) + " mosaic");
    }
    std::vector<uint16_t> mosaic(static_cast<size_t>(width) * height);
    size_t in = 0;
    for (size_t i = 0; i < mosaic.size(); i += 2)
    {
        mosaic[i] = static_cast<uint16_t>(packed[in] | ((packed[in + 1] & 0xF) << 8));
        mosaic[i + 1] = static_cast<uint16_t>((packed[in + 1] >> 4) | (packed[in + 2] << 4));
        in += 3;
    }
    for (uint32_t y = 0; y < height; ++y)
    {
        uint16_t* row = mosaic.data() + static_cast<size_t>(y) * width;
        for (uint32_t x = 2; x < width; ++x)
        {
            // Runs left to right so row[x - 2] is already restored; (4086 + 100) & 0xFFF gives
            // back 90.
            row[x] = static_cast<uint16_t>((row[x] + row[x - 2]) & 0xFFF);
        }
    }
    return mosaic;
}
} // namespace corvanta::braw
