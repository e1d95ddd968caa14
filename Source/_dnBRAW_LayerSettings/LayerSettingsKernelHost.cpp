// The host form of the layer-settings kernels: the shared per-pixel work over device memory as the
// simulated CUDA device lends it. Every pixel access is checked against the allocation behind its buffer, so
// a read or write outside device memory fails the launch as a real device faults.
#include "LayerSettingsCuda.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// Four floats in the order x, y, z, w. ReadFloat4 and WriteFloat4 copy a 16-byte float pixel
// straight into and out of it, so its layout is the device's four-float pixel.
struct float4
{
    float x, y, z, w;
};

// A buffer argument: its device address and the bytes the device lends for it; `fault` is raised by an
// access outside them.
struct DeviceBuffer
{
    // The lent range, as a start pointer and a byte size. A null pointer means the address maps to
    // no device memory, and then every access through the buffer faults.
    CorvantaDeviceBytes bytes;
    // Points at the single flag of the launch that built the buffer, so a fault through any buffer
    // of that launch is seen by the same check.
    bool* fault;
};

// Decodes IEEE binary16. Exponent 31 stays infinity or NaN, with the payload shifted into the
// float mantissa. Other nonzero exponents are rebiased by 112 (127 − 15), so 0x3C00 has exponent
// 15, gets 127, and gives 1.0f.
float halfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    uint32_t mantissa = half & 0x3FFu;
    if (exponent == 0x1F)
        return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
    if (exponent != 0)
        return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
    // Subnormals and zero have the value mantissa·2^-24, so 0x0001 gives 2^-24, and 0x8000 gives
    // −0.0f through the sign test.
    const float magnitude = std::ldexp(float(mantissa), -24);
    return sign != 0 ? -magnitude : magnitude;
}

// Rounding toward zero: a finite value past the largest half becomes the largest half.
uint16_t floatToHalfTowardZero(float value)
{
    // The low 13 mantissa bits are dropped. That truncation is what rounds toward zero: 1.0f, with
    // bits 0x3F800000 and exponent 0, becomes (0+15)<<10 = 0x3C00.
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const auto sign = uint16_t((bits >> 16) & 0x8000u);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude > 0x7F800000u)
        return uint16_t(sign | 0x7E00u);
    if (magnitude == 0x7F800000u)
        return uint16_t(sign | 0x7C00u);
    const int exponent = int(magnitude >> 23) - 127;
    if (exponent > 15)
        return uint16_t(sign | 0x7BFFu);
    if (exponent >= -14)
        return uint16_t(sign | uint32_t(exponent + 15) << 10 | ((magnitude >> 13) & 0x3FFu));
    // Below 2^-14 the value becomes a subnormal, |value|·2^24 truncated by the integer conversion.
    // Anything below 2^-24, float subnormals included, becomes a signed zero.
    return uint16_t(sign | uint32_t(std::ldexp(std::fabs(value), 24)));
}

float4 ReadFloat4(const DeviceBuffer& img, unsigned int index, int is16f)
{
    // A pixel is four channels: 8 bytes when they are halves and 16 when they are floats.
    const size_t pixelSize = is16f ? 8 : 16;
    // Dividing the size, not multiplying the index, keeps the check from overflowing, and a
    // partial trailing pixel counts as outside. For example, 20 bytes of 16-byte pixels hold one
    // pixel, so index 1 faults. A faulting read yields a zero pixel and the kernel runs on.
    if (img.bytes.bytes == nullptr || img.bytes.size / pixelSize <= index)
    {
        *img.fault = true;
        return {};
    }
    const uint8_t* at = img.bytes.bytes + size_t(index) * pixelSize;
    float4 pixel{};
    if (!is16f)
    {
        std::memcpy(&pixel, at, sizeof(pixel));
        return pixel;
    }
    uint16_t halves[4];
    std::memcpy(halves, at, sizeof(halves));
    return {halfToFloat(halves[0]), halfToFloat(halves[1]), halfToFloat(halves[2]), halfToFloat(halves[3])};
}

void WriteFloat4(float4 value, const DeviceBuffer& img, unsigned int index, int is16f)
{
    const size_t pixelSize = is16f ? 8 : 16;
    // Same bounds rule as ReadFloat4. A faulting write changes no memory.
    if (img.bytes.bytes == nullptr || img.bytes.size / pixelSize <= index)
    {
        *img.fault = true;
        return;
    }
    uint8_t* at = img.bytes.bytes + size_t(index) * pixelSize;
    if (!is16f)
    {
        std::memcpy(at, &value, sizeof(value));
        return;
    }
    const uint16_t halves[4] = {floatToHalfTowardZero(value.x), floatToHalfTowardZero(value.y),
                                floatToHalfTowardZero(value.z), floatToHalfTowardZero(value.w)};
    std::memcpy(at, halves, sizeof(halves));
}

float4 MakeFloat4(float x, float y, float z, float w)
{
    return {x, y, z, w};
}

// Flooring before the conversion sends negatives down: −0.5 gives −1, where a plain int cast would
// give 0.
int FloorToInt(float value)
{
    return int(std::floor(value));
}

#define KERNEL_DEVICE
// KERNEL_DEVICE expands to nothing and both buffer macros become DeviceBuffer references, so the
// included body compiles as host functions over checked buffers.
#define KERNEL_IN const DeviceBuffer&
#define KERNEL_OUT const DeviceBuffer&
#include "LayerSettingsKernelBody.h"

// Each slot of arguments points at one argument's bytes. memcpy reads them whatever their
// alignment, and T must match the type the launch passed.
template <typename T> T argument(void** arguments, int index)
{
    T value;
    std::memcpy(&value, arguments[index], sizeof(T));
    return value;
}

// The argument holds a device address, and memory turns it into the bytes lent behind it.
DeviceBuffer buffer(void** arguments, int index, CorvantaDeviceMemoryFn memory, bool* fault)
{
    return {memory(argument<const void*>(arguments, index)), fault};
}

// Standard grid index: block 2 of width 16 with thread 3 gives 2·16+3 = 35.
unsigned int globalX(const CorvantaWorkItem& item)
{
    return item.blockIdx.x * item.blockDim.x + item.threadIdx.x;
}

unsigned int globalY(const CorvantaWorkItem& item)
{
    return item.blockIdx.y * item.blockDim.y + item.threadIdx.y;
}
} // namespace

// Slots 0 and 1 are buffers and slots 2 to 11 are scalars, in the delegate's parameter order. The
// launch returns 1 if any access through either buffer faulted, else 0.
int kLayerSettings_Process_CUDA_OnHost(void** arguments, CorvantaWorkItem item, CorvantaDeviceMemoryFn memory)
{
    bool fault = false;
    kLayerSettings_Process_CUDA_Delegate(
        buffer(arguments, 0, memory, &fault), buffer(arguments, 1, memory, &fault),
        argument<uint32_t>(arguments, 2), argument<uint32_t>(arguments, 3), argument<int32_t>(arguments, 4),
        argument<int32_t>(arguments, 5), argument<uint32_t>(arguments, 6), argument<uint32_t>(arguments, 7),
        argument<uint32_t>(arguments, 8), argument<uint32_t>(arguments, 9), argument<float>(arguments, 10),
        argument<float>(arguments, 11), globalX(item), globalY(item));
    return fault ? 1 : 0;
}

// One buffer in slot 0 and seven scalars after it; the result follows the same fault rule as the
// process launch.
int kDisplayOneColorImage_GPU_OnHost(void** arguments, CorvantaWorkItem item, CorvantaDeviceMemoryFn memory)
{
    bool fault = false;
    kDisplayOneColorImage_GPU_Delegate(buffer(arguments, 0, memory, &fault), argument<uint32_t>(arguments, 1),
                                       argument<int32_t>(arguments, 2), argument<uint32_t>(arguments, 3),
                                       argument<uint32_t>(arguments, 4), argument<float>(arguments, 5),
                                       argument<float>(arguments, 6), argument<float>(arguments, 7),
                                       globalX(item), globalY(item));
    return fault ? 1 : 0;
}
