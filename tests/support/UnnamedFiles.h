#pragma once
// A drive without unnamed files (exFAT and FAT drives, network shares, many FUSE file systems) for a test
// process: from the call on, opening a file with O_TMPFILE fails as on such a drive, in this process and in
// every program it starts. The refusal is the kernel's, so it holds under the sanitizers too.
#include <string>

namespace corvanta::test
{
// False when the system does not let the process filter its own system calls.
bool refuseUnnamedFiles();

// How the product names its temporary files where it cannot make unnamed ones.
bool isProductTemporaryName(const std::string& name);
} // namespace corvanta::test
