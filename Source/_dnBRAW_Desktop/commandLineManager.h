#pragma once
// The desktop program's dispatcher: one command per run, from the command line or the panel's command file.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

using ArgumentList = std::vector<std::wstring>;
using CommandHandler = std::function<int32_t(const ArgumentList&)>;

constexpr int32_t kExitSuccess = 0;
constexpr int32_t kExitWorkFailed = 1;
constexpr int32_t kExitBadArguments = 2;
constexpr int32_t kExitNoCommand = -1;

const std::map<std::wstring, CommandHandler>& commandHandlers();
int32_t processFromCommandLine(ArgumentList arguments);

// Splits command-file bytes into arguments as the system's text mode reads them: CR LF is a line end,
// 0x1A ends the file, a final line feed adds no empty argument. False when a line is not valid UTF-8.
bool parseCommandFile(const std::string& bytes, ArgumentList& arguments);

bool isDigitsOnly(const std::wstring& text);
bool isInteger(const std::string& text);
bool endsWithBraw(const std::wstring& path);

// Results for the panel go to standard output framed in angle brackets; failures go to standard error.
void writeResult(const std::string& value);
void writeError(const std::string& text);
