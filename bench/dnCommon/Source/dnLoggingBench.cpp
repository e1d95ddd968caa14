#include "dnLogging.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// One temporary profile for the whole run, so lines land in a real log file as on a user's machine.
struct BenchProfile
{
    BenchProfile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvanta-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
        setenv("USERPROFILE", m_path.c_str(), 1);
    }
    ~BenchProfile()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::filesystem::path m_path;
};

BenchProfile& profile()
{
    static BenchProfile p;
    return p;
}

void logLines(benchmark::State& state)
{
    if (state.thread_index() == 0)
    {
        profile();
        startLogging(LogLevel::Info, L"Bench.log", HostApps::Desktop, "1.0.0", {});
    }
    const std::wstring message = L"[Q1C2#345] decode done in 1234 us";
    for (auto _ : state)
    {
        if (isLogLevelEnabled(LogLevel::Info))
            logMessage(message, LogLevel::Info, __FILE__, "ProcessComplete");
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (state.thread_index() == 0)
        stopLogging();
}

// Logging off: what a disabled level costs on the decode path, the test before the message is built.
void levelTestWhenOff(benchmark::State& state)
{
    stopLogging();
    for (auto _ : state)
    {
        if (isLogLevelEnabled(LogLevel::Info))
            logMessage(L"never built", LogLevel::Info, __FILE__, "ProcessComplete");
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(logLines)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(levelTestWhenOff);
BENCHMARK_MAIN();
