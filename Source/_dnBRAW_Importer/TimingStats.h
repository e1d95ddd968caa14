#pragma once
// Durations of one kind of operation, summarised in one line: minimum, mean with the population standard
// deviation, maximum and the number of samples.
#include <cstdint>
#include <mutex>
#include <string>

class TimingStats
{
public:
    explicit TimingStats(bool locking) : m_locking(locking) {}

    void addSample(uint64_t value);
    // Runs once: later samples no longer change the mean and deviation.
    void compute();
    std::wstring toString(double scale);

    double mean() const { return m_mean; }
    double standardDeviation() const { return m_standardDeviation; }

private:
    std::unique_lock<std::mutex> lock();

    uint64_t m_total = 0;
    uint64_t m_sumOfSquares = 0;
    uint64_t m_count = 0;
    int64_t m_minimum = -1;
    int64_t m_maximum = -1;
    double m_mean = 0.0;
    double m_standardDeviation = 0.0;
    uint8_t m_computed = 0;
    uint8_t m_locking = 0;
    std::mutex m_mutex;
};
