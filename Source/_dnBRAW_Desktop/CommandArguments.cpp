/*
 * Output framing and argument checks shared by the commands: results go to standard output inside
 * angle brackets, errors to standard error, and each write is flushed at once.
 */
#include "CommandArguments.h"

#include <cstdio>

void writeResult(const std::string& value)
{
    std::fputs(("<" + value + ">\n").c_str(), stdout);
    std::fflush(stdout);
}

void writeError(const std::string& text)
{
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

bool isDigitsOnly(const std::wstring& text)
{
    return !text.empty() && text.find_first_not_of(L"0123456789") == std::wstring::npos;
}

bool isInteger(const std::string& text)
{
    if (text.empty() || text == "-")
        return false;
    // A leading minus sign is skipped, so "-12" is accepted while "-" and "" are not.
    const size_t start = text.front() == '-' ? 1 : 0;
    return text.find_first_not_of("0123456789", start) == std::string::npos;
}

bool endsWithBraw(const std::wstring& path)
{
    return path.size() >= 5 && path.ends_with(L".braw");
}
