#pragma once
// The desktop program's dispatcher: one command per run, from the command line or the panel's command file.
#include "CommandArguments.h"

#include <map>
#include <string>

const std::map<std::wstring, CommandHandler>& commandHandlers();
int32_t processFromCommandLine(ArgumentList arguments);

// Splits command-file bytes into arguments as the system's text mode reads them: CR LF is a line end,
// 0x1A ends the file, a final line feed adds no empty argument. False when a line is not valid UTF-8.
bool parseCommandFile(const std::string& bytes, ArgumentList& arguments);
