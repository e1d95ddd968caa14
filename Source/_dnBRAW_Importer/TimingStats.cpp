/*
 * Keeps a running total, sum of squares, count, minimum and maximum of the samples. The first
 * compute turns them into a mean and a population standard deviation. toString calls compute
 * before taking the lock itself, because both take the same mutex. That mutex is only used when
 * the object was built with locking.
 */
#include "TimingStats.h"

#include <cmath>
#include <cstdio>

std::unique_lock<std::mutex> TimingStats::lock()
{
    // Without locking, an empty lock is returned, so callers can hold the result the same way in
    // both cases.
    return m_locking ? std::unique_lock(m_mutex) : std::unique_lock<std::mutex>();
}

void TimingStats::addSample(uint64_t value)
{
    auto held = lock();
    m_total += value;
    ++m_count;
    m_sumOfSquares += value * value;
    // -1 means no sample yet, so the first sample becomes both the minimum and the maximum.
    if (m_minimum == -1 || value < uint64_t(m_minimum))
        m_minimum = int64_t(value);
    if (m_maximum == -1 || uint64_t(m_maximum) < value)
        m_maximum = int64_t(value);
}

void TimingStats::compute()
{
    auto held = lock();
    if (m_computed)
        return;
    m_computed = 1;
    if (m_count == 0)
    {
        m_mean = -1.0;
        m_standardDeviation = -1.0;
        return;
    }
    m_mean = double(m_total) / double(m_count);
    // Population variance as the mean of the squares minus the square of the mean, worked in
    // integers. For example, samples 2 and 4 give 20 - 36/2 = 2, then sqrt(2/2) = 1.
    const uint64_t spread = m_sumOfSquares - (m_total * m_total) / m_count;
    m_standardDeviation = std::sqrt(double(spread) / double(m_count));
}

std::wstring TimingStats::toString(double scale)
{
    compute();
    auto held = lock();
    if (m_count == 0)
        return L" No stat recorded ";
    wchar_t text[256];
    std::swprintf(text, std::size(text), L"[%f ; %f \u00B1 %f ; %f ] #%llu", double(m_minimum) * scale,
                  m_mean * scale, m_standardDeviation * scale, double(m_maximum) * scale,
                  static_cast<unsigned long long>(m_count));
    return text;
}
