#pragma once
// Runs a program as a separate process, the way the panel starts the desktop program.
#include <map>
#include <string>
#include <vector>

namespace corvanta::test
{
struct ProcessResult
{
    int exitCode = -1000;
    std::string out;
    std::string err;
};

// `environment` entries are added to (or replace those of) the current environment.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment = {});
} // namespace corvanta::test
