// Makes a synthetic .braw clip from command-line options; see clipOptionsUsage().
#include "braw/clip/ClipError.h"
#include "braw/clip/ClipOptions.h"
#include "braw/clip/ClipWriter.h"

#include <iostream>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty() || arguments.front() == "--help")
    {
        std::cout << corvanta::braw::clipOptionsUsage();
        // No arguments prints the usage and exits 2, while an explicit --help prints it and exits
        // 0.
        return arguments.empty() ? 2 : 0;
    }
    try
    {
        const corvanta::braw::ClipRequest request = corvanta::braw::parseClipOptions(arguments);
        corvanta::braw::writeSyntheticClip(request.output, request.description);
        return 0;
    }
    catch (const corvanta::braw::ClipError& e)
    {
        // A ClipError from parsing or writing is printed with the tool's name and exits 2, the
        // same code as for missing arguments.
        std::cerr << "braw_make_clip: " << e.what() << "\n";
        return 2;
    }
}
