#pragma once
// What the dispatcher and every command share: the argument list, the handler type, the exit codes, the
// argument checks and the two output channels. Commands include this, never the dispatcher.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using ArgumentList = std::vector<std::wstring>;
using CommandHandler = std::function<int32_t(const ArgumentList&)>;

constexpr int32_t kExitSuccess = 0;
constexpr int32_t kExitWorkFailed = 1;
constexpr int32_t kExitBadArguments = 2;
constexpr int32_t kExitNoCommand = -1;
// A window mode that could show no window (no display): the panel must not take it for a window closed.
constexpr int32_t kExitNoWindow = 3;

bool isDigitsOnly(const std::wstring& text);
bool isInteger(const std::string& text);
bool endsWithBraw(const std::wstring& path);

// Results for the panel go to standard output framed in angle brackets; failures go to standard error.
void writeResult(const std::string& value);
void writeError(const std::string& text);
