/*
 * Keeps one process-wide failure text behind a mutex; each setLastError replaces it, and lastError
 * returns a copy.
 */
#include "braw/standin/LastError.h"

#include <mutex>

namespace corvanta::braw
{
namespace
{
std::mutex g_mutex;
std::string g_text;
} // namespace

void setLastError(const std::string& text)
{
    std::lock_guard lock(g_mutex);
    g_text = text;
}

std::string lastError()
{
    std::lock_guard lock(g_mutex);
    return g_text;
}
} // namespace corvanta::braw
