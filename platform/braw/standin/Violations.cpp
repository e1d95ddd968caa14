/*
 * Keeps one process-wide violation count and the latest violation text under one mutex; each
 * record call bumps the count and replaces the text.
 */
#include "braw/standin/Violations.h"

#include <mutex>

namespace corvanta::braw
{
namespace
{
std::mutex g_mutex;
int64_t g_count = 0;
std::string g_text;
} // namespace

void recordViolation(const std::string& text)
{
    std::lock_guard lock(g_mutex);
    ++g_count;
    g_text = text;
}

int64_t violationCount()
{
    std::lock_guard lock(g_mutex);
    return g_count;
}

std::string lastViolation()
{
    std::lock_guard lock(g_mutex);
    return g_text;
}
} // namespace corvanta::braw
