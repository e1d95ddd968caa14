// Every pixel conversion on whole frames, in bytes written per second. Each benchmark also times, in the same
// run and on buffers of the same sizes, a single-threaded memcpy of its destination size and libyuv's nearest
// operation, and reports its speed relative to them (above 1: faster):
//   vs_memcpy  median memcpy time / median conversion time
//   vs_libyuv  median peer time / median conversion time (conversions without downscale only)
//   vs_floor   median floor time / median conversion time (downscales only, on processors with AVX2): the
//              floor moves the memory a point-sampled downscale cannot avoid, every sampled row read once in
//              full and every output byte written once, in the conversion's order and with its prefetches and
//              store kind but without sampling; near 1, the conversion is bound by memory, not by its kernels
//   conv_us, memcpy_us, libyuv_us, floor_us  the medians themselves
//   load1      the machine's one-minute load average when the ratios were taken, as other jobs skew them
// With CORVANTA_BENCH_DRY_RUN set every benchmark runs once on a small frame, so CTest keeps it building
// and running without asserting on time.
#include "PixelConversion.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <immintrin.h>
#include <libyuv/planar_functions.h>
#include <limits>
#include <string>
#include <vector>

namespace
{
bool dryRun()
{
    return std::getenv("CORVANTA_BENCH_DRY_RUN") != nullptr;
}

constexpr float kDownscale = 1.5f;

enum class Peer
{
    None,
    ARGBShuffle,
    ARGBShuffleFlipped,
    AR64Shuffle,
    AR64ShuffleFlipped,
    ARGBShuffleFloat
};

struct Conversion
{
    const char* name;
    bool ppro;
    uint8_t layout;
    bool downscale;
    Peer peer;
};

const Conversion kConversions[] = {
    {"Importer_ARGB_8_LOW", true, 1, false, Peer::ARGBShuffleFlipped},
    {"Importer_ARGB_16_LOW", true, 2, false, Peer::AR64ShuffleFlipped},
    {"Importer_BGRA_8_LOW", true, 3, false, Peer::ARGBShuffle},
    {"Importer_BGRA_16_LOW", true, 4, false, Peer::AR64ShuffleFlipped},
    {"Importer_BGRA_32_LOW", true, 5, false, Peer::ARGBShuffleFloat},
    {"Effect_BGRA_8_LOW", false, 3, false, Peer::ARGBShuffle},
    {"Effect_BGRA_32_LOW", false, 5, false, Peer::ARGBShuffleFloat},
    {"Effect_ARGB_8_UP", false, 6, false, Peer::ARGBShuffle},
    {"Effect_ARGB_16_UP", false, 7, false, Peer::AR64Shuffle},
    {"Effect_ARGB_32_UP", false, 8, false, Peer::ARGBShuffleFloat},
    {"Effect_BGRA_8_LOW_Downscale", false, 3, true, Peer::None},
    {"Effect_BGRA_16_LOW_Downscale", false, 4, true, Peer::None},
    {"Effect_BGRA_32_LOW_Downscale", false, 5, true, Peer::None},
    {"Effect_ARGB_8_UP_Downscale", false, 6, true, Peer::None},
    {"Effect_ARGB_16_UP_Downscale", false, 7, true, Peer::None},
    {"Effect_ARGB_32_UP_Downscale", false, 8, true, Peer::None},
};

uint32_t hostPixelBytes(uint8_t layout)
{
    static constexpr uint32_t kBytes[] = {0, 4, 8, 4, 8, 16, 4, 8, 16, 8, 16, 0};
    return kBytes[layout];
}

std::vector<uint8_t> patterned(size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = 1;
    for (auto& b : bytes)
    {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

double median(std::vector<double> values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Linux only; 0 where the figure cannot be read.
double loadAverage()
{
    std::ifstream file("/proc/loadavg");
    double load = 0.0;
    file >> load;
    return load;
}

double secondsFor(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const uint8_t kIdentityShuffle[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const uint8_t kAR64Rotate[16] = {2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9};

// The peer on a frame of the conversion's destination size: same width and height, same pixel size.
std::function<void()> peerWork(Peer peer, const uint8_t* s, uint8_t* d, int width, int height)
{
    switch (peer)
    {
    case Peer::ARGBShuffle:
    case Peer::ARGBShuffleFlipped:
    {
        const int h = peer == Peer::ARGBShuffle ? height : -height;
        return [=] { libyuv::ARGBShuffle(s, width * 4, d, width * 4, kIdentityShuffle, width, h); };
    }
    case Peer::ARGBShuffleFloat:
        return [=]
        { libyuv::ARGBShuffle(s, width * 16, d, width * 16, kIdentityShuffle, width * 4, height); };
    case Peer::AR64Shuffle:
    case Peer::AR64ShuffleFlipped:
    {
        const int h = peer == Peer::AR64Shuffle ? height : -height;
        return [=]
        {
            libyuv::AR64Shuffle(reinterpret_cast<const uint16_t*>(s), width * 4,
                                reinterpret_cast<uint16_t*>(d), width * 4, kAR64Rotate, width, h);
        };
    }
    case Peer::None:
        break;
    }
    return {};
}

// One output row of the floor: the sampled source row read in full while the next one is prefetched, as the
// conversion does, then the output row written with the conversion's store kind (prefetching the destination
// ahead of ordinary stores, as the conversion does).
[[gnu::target("avx2")]] void sampledTrafficRow(const uint8_t* src, const uint8_t* next, size_t sourceBytes,
                                               uint8_t* dst, size_t outBytes, bool stream)
{
    __m256i sum = _mm256_setzero_si256();
    size_t k = 0;
    for (; k + 64 <= sourceBytes; k += 64)
    {
        _mm_prefetch(reinterpret_cast<const char*>(next + k), _MM_HINT_T1);
        const auto* s = reinterpret_cast<const __m256i*>(src + k);
        sum = _mm256_xor_si256(sum, _mm256_xor_si256(_mm256_loadu_si256(s), _mm256_loadu_si256(s + 1)));
    }
    const size_t head = std::min(outBytes, (32 - (reinterpret_cast<uintptr_t>(dst) & 31)) & 31);
    std::memcpy(dst, src + k, std::min(head, sourceBytes - k));
    size_t i = head;
    for (; i + 32 <= outBytes; i += 32)
    {
        auto* out = reinterpret_cast<__m256i*>(dst + i);
        if (stream)
            _mm256_stream_si256(out, sum);
        else
        {
            _mm_prefetch(reinterpret_cast<const char*>(dst + i + 1024), _MM_HINT_T0);
            _mm256_storeu_si256(out, sum);
        }
    }
    _mm_sfence();
    std::memset(dst + i, 0, outBytes - i);
}

// The floor of a downscale on the conversion's own buffers: the same sampled rows, the same host rows.
std::function<void()> floorWork(const ProcessedImage& image, std::vector<uint8_t>& host, size_t hostRow,
                                uint32_t height)
{
    if (!__builtin_cpu_supports("avx2"))
        return {};
    const auto* source = static_cast<const uint8_t*>(image.resource);
    const size_t sourceRow = size_t{image.width} * image.bytesPerPixel;
    const uint32_t sourceHeight = image.height;
    const bool stream = streamsFrame(image, host.size());
    return [source, &host, sourceRow, sourceHeight, hostRow, height, stream]
    {
        const auto rowAt = [&](uint32_t j)
        {
            const auto row =
                std::min<size_t>(static_cast<size_t>(static_cast<float>(j) * kDownscale), sourceHeight - 1);
            return source + row * sourceRow;
        };
        for (uint32_t j = 0; j < height; ++j)
            sampledTrafficRow(rowAt(j), rowAt(std::min(j + 1, height - 1)), sourceRow,
                              host.data() + j * hostRow, hostRow, stream);
        benchmark::ClobberMemory();
    };
}

void BM_Conversion(benchmark::State& state, const Conversion& c)
{
    const auto width = static_cast<uint32_t>(state.range(0));
    const auto height = static_cast<uint32_t>(state.range(1));
    const ConversionChoice choice = chooseConversion(c.ppro, c.layout, c.downscale, kResolutionScaleFull);
    const uint32_t sourceWidth = c.downscale ? static_cast<uint32_t>(width * kDownscale + 1) : width;
    const uint32_t sourceHeight = c.downscale ? static_cast<uint32_t>(height * kDownscale + 1) : height;
    const std::vector<uint8_t> source = patterned(size_t{sourceWidth} * sourceHeight * choice.bytesPerPixel);
    const size_t hostRow = size_t{width} * hostPixelBytes(c.layout);
    std::vector<uint8_t> host(hostRow * height, 0);

    ProcessedImage image;
    image.resource = source.data();
    image.resourceSizeBytes = static_cast<uint32_t>(source.size());
    image.width = sourceWidth;
    image.height = sourceHeight;
    image.bytesPerPixel = choice.bytesPerPixel;
    image.resourceFormat = choice.resourceFormat;
    HostBuffer buffer;
    buffer.buffer = host.data();
    buffer.rowBytes = static_cast<int32_t>(hostRow);
    buffer.rect = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    buffer.width = width;
    buffer.height = height;
    buffer.downscaleX = c.downscale ? kDownscale : 1.0f;
    buffer.downscaleY = buffer.downscaleX;

    for (auto _ : state)
    {
        if (convertProcessedImage(choice.pxlConvAlgo, c.ppro, image, buffer, nullptr) != 0)
        {
            state.SkipWithError("conversion refused");
            return;
        }
        benchmark::DoNotOptimize(host.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * host.size()));

    // The ratios come from interleaved single runs, the median of each kept, so that other load on the
    // machine hits the conversion and its references alike. The references write the conversion's own
    // destination, from its own source where that is large enough, so all three start from the same cache
    // state.
    const std::vector<uint8_t> spareSource =
        source.size() >= host.size() ? std::vector<uint8_t>{} : patterned(host.size());
    const uint8_t* referenceSource = spareSource.empty() ? source.data() : spareSource.data();
    const auto convert = [&] { convertProcessedImage(choice.pxlConvAlgo, c.ppro, image, buffer, nullptr); };
    const auto copy = [&]
    {
        std::memcpy(host.data(), referenceSource, host.size());
        benchmark::ClobberMemory();
    };
    const auto peer =
        peerWork(c.peer, referenceSource, host.data(), static_cast<int>(width), static_cast<int>(height));
    const auto floor = c.downscale ? floorWork(image, host, hostRow, height) : std::function<void()>{};
    std::vector<double> conversions;
    std::vector<double> copies;
    std::vector<double> peers;
    std::vector<double> floors;
    const int rounds = dryRun() ? 1 : 31;
    for (int round = 0; round < rounds; ++round)
    {
        conversions.push_back(secondsFor(convert));
        copies.push_back(secondsFor(copy));
        if (peer)
            peers.push_back(secondsFor(peer));
        if (floor)
            floors.push_back(secondsFor(floor));
    }
    const double conversion = median(conversions);
    const double memcpyTime = median(copies);
    // Every run carries every counter, "nan" where a conversion has no such reference: the CSV and JSON
    // reporters take the columns from the first run and refuse a later run with one more.
    const double none = std::numeric_limits<double>::quiet_NaN();
    const double peerTime = peer ? median(peers) : none;
    const double floorTime = floor ? median(floors) : none;
    state.counters["conv_us"] = conversion * 1e6;
    state.counters["memcpy_us"] = memcpyTime * 1e6;
    state.counters["vs_memcpy"] = memcpyTime / conversion;
    state.counters["libyuv_us"] = peerTime * 1e6;
    state.counters["vs_libyuv"] = peerTime / conversion;
    state.counters["floor_us"] = floorTime * 1e6;
    state.counters["vs_floor"] = floorTime / conversion;
    state.counters["load1"] = loadAverage();
}

void BM_Memcpy(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0) * state.range(1) * 4);
    const std::vector<uint8_t> source = patterned(size);
    std::vector<uint8_t> destination(size, 0);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_LibyuvARGBMirror(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<uint8_t> source = patterned(size_t(width) * height * 4);
    std::vector<uint8_t> destination(source.size(), 0);
    for (auto _ : state)
    {
        libyuv::ARGBMirror(source.data(), width * 4, destination.data(), width * 4, width, height);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * destination.size()));
}

void frameSizes(benchmark::internal::Benchmark* b)
{
    if (dryRun())
    {
        b->Args({64, 32})->Iterations(1);
        return;
    }
    b->Args({1920, 1080})->Args({4096, 2160})->Unit(benchmark::kMicrosecond);
}

int registerAll()
{
    for (const Conversion& c : kConversions)
        frameSizes(
            benchmark::RegisterBenchmark((std::string("Convert/") + c.name).c_str(), BM_Conversion, c));
    frameSizes(benchmark::RegisterBenchmark("Memcpy/ARGB_8", BM_Memcpy));
    frameSizes(benchmark::RegisterBenchmark("Libyuv/ARGBMirror", BM_LibyuvARGBMirror));
    return 0;
}

const int g_registered = registerAll();
} // namespace

BENCHMARK_MAIN();
