// Starts a program as on a drive without unnamed files: `without_unnamed_files PROGRAM ARGUMENTS...`.
#include "UnnamedFiles.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2 || !corvanta::test::refuseUnnamedFiles())
    {
        std::fputs("without_unnamed_files: no program, or the system call filter was refused\n", stderr);
        return 127;
    }
    ::execv(argv[1], argv + 1);
    std::perror("without_unnamed_files");
    return 127;
}
