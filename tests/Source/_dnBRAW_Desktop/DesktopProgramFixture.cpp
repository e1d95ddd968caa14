#include "DesktopProgramFixture.h"

#include "braw/clip/ClipWriter.h"

namespace fs = std::filesystem;

namespace corvanta::test
{
ProcessResult DesktopProgram::run(const std::vector<std::string>& arguments) const
{
    return runProcess(std::string(CORVANTA_PLUGIN_DIR) + "/Corvanta", arguments,
                      {{"USERPROFILE", profile().string()}});
}

ProcessResult DesktopProgram::runFrom(const fs::path& folder, const std::vector<std::string>& arguments) const
{
    fs::create_directories(folder);
    const fs::path program = folder / "Corvanta";
    fs::copy_file(fs::path(CORVANTA_PLUGIN_DIR) / "Corvanta", program, fs::copy_options::overwrite_existing);
    return runProcess(program.string(), arguments, {{"USERPROFILE", profile().string()}});
}

void DesktopProgram::enableLogging(const char* level) const
{
    writeFile(product() / "Corvanta_options.ini", std::string("[General]\r\nlogging = ") + level + "\r\n");
}

std::string DesktopProgram::commandLog(const std::string& command) const
{
    return readFile(product() / ("Logs/Corvanta_Cmd_" + command + ".log"));
}

braw::ClipDescription DesktopProgram::clipDescription(uint32_t frameCount) const
{
    braw::ClipDescription description = braw::makeClipDescription(64, 36, 24.0f, frameCount);
    description.audio = {24, 2, 48000, 2000ull * frameCount};
    return description;
}

fs::path DesktopProgram::writeClip(const std::string& name, const braw::ClipDescription& description) const
{
    fs::create_directories(clipFolder());
    const fs::path path = clipFolder() / name;
    braw::writeSyntheticClip(path, description);
    return path;
}

fs::path DesktopProgram::writeClip(const std::string& name, uint32_t frameCount) const
{
    return writeClip(name, clipDescription(frameCount));
}
} // namespace corvanta::test
