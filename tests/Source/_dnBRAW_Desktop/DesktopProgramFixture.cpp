/*
 * Starts the built program as a child process with USERPROFILE set to the test's temporary
 * profile, and prepares its inputs: the options file, synthetic clips and gzip project files.
 * program() gives the command prefix that run, runWithFileSizeLimit and runKilledAtFileSize put in
 * front of their arguments, so setUnnamedFiles affects all three; runFrom starts a copied program
 * instead. gzipped and projectText are the two halves of a zlib gzip round trip.
 */
#include "DesktopProgramFixture.h"

#include "braw/clip/ClipWriter.h"

#include <zlib.h>

namespace fs = std::filesystem;

namespace corvanta::test
{
std::vector<std::string> DesktopProgram::program() const
{
    std::vector<std::string> program;
    // With unnamed files turned off the launcher comes first, and the program path becomes its
    // first argument.
    if (!m_unnamedFiles)
        program.push_back(CORVANTA_WITHOUT_UNNAMED_FILES);
    program.push_back(std::string(CORVANTA_PLUGIN_DIR) + "/Corvanta");
    return program;
}

ProcessResult DesktopProgram::run(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> started = program();
    started.insert(started.end(), arguments.begin(), arguments.end());
    // runProcess takes the executable apart from its arguments, so the first entry is split off;
    // with the launcher in front, that entry is the launcher.
    const std::string first = started.front();
    started.erase(started.begin());
    return runProcess(first, started, {{"USERPROFILE", profile().string()}});
}

ProcessResult DesktopProgram::runWithFileSizeLimit(const std::vector<std::string>& arguments,
                                                   size_t bytes) const
{
    // The shell receives the size as $0 and the program with its arguments as "$@", and passes
    // them to prlimit. trap '' XFSZ makes the shell ignore the signal, and an ignored signal stays
    // ignored across exec, so writes past the limit fail with an error and do not end the process.
    // Example: 4096 gives sh -c '...' 4096 followed by the program and its arguments.
    std::vector<std::string> limited = {"-c", "trap '' XFSZ; exec prlimit --fsize=\"$0\" \"$@\"",
                                        std::to_string(bytes)};
    const std::vector<std::string> started = program();
    limited.insert(limited.end(), started.begin(), started.end());
    limited.insert(limited.end(), arguments.begin(), arguments.end());
    return runProcess("/bin/sh", limited, {{"USERPROFILE", profile().string()}});
}

ProcessResult DesktopProgram::runKilledAtFileSize(const std::vector<std::string>& arguments,
                                                  size_t bytes) const
{
    // There is no trap here, so the default action of SIGXFSZ ends the program at the limit;
    // --core=0 keeps it from leaving a core file.
    std::vector<std::string> limited = {"-c", "exec prlimit --fsize=\"$0\" --core=0 \"$@\"",
                                        std::to_string(bytes)};
    const std::vector<std::string> started = program();
    limited.insert(limited.end(), started.begin(), started.end());
    limited.insert(limited.end(), arguments.begin(), arguments.end());
    return runProcess("/bin/sh", limited, {{"USERPROFILE", profile().string()}});
}

ProcessResult DesktopProgram::runFrom(const fs::path& folder, const std::vector<std::string>& arguments) const
{
    fs::create_directories(folder);
    const fs::path program = folder / "Corvanta";
    // An earlier copy is overwritten, so a second call starts the current build.
    fs::copy_file(fs::path(CORVANTA_PLUGIN_DIR) / "Corvanta", program, fs::copy_options::overwrite_existing);
    return runProcess(program.string(), arguments, {{"USERPROFILE", profile().string()}});
}

void DesktopProgram::enableLogging(const char* level) const
{
    // The whole options file is replaced, so any option written there before is lost.
    writeFile(product() / "Corvanta_options.ini", std::string("[General]\r\nlogging = ") + level + "\r\n");
}

std::string DesktopProgram::commandLog(const std::string& command) const
{
    return readFile(product() / ("Logs/Corvanta_Cmd_" + command + ".log"));
}

braw::ClipDescription DesktopProgram::clipDescription(uint32_t frameCount) const
{
    braw::ClipDescription description = braw::makeClipDescription(64, 36, 24.0f, frameCount);
    // 2000 per frame equals 48000 divided by the 24 frames per second, so 10 frames give 20000.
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

fs::path DesktopProgram::writeProject(const std::string& name, const std::string& xml) const
{
    fs::create_directories(projectFolder());
    const fs::path path = projectFolder() / name;
    writeFile(path, gzipped(xml));
    return path;
}

std::string DesktopProgram::gzipped(const std::string& xml)
{
    z_stream stream = {};
    // Window bits 15 + 16: a gzip wrapper, as Premiere writes its projects.
    EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst-case packed size for this input, so a single Z_FINISH call has
    // room to end the stream; the extra 64 bytes are spare.
    std::string packed(deflateBound(&stream, xml.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
    stream.avail_in = static_cast<uInt>(xml.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Only the bytes that deflate actually wrote are kept.
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

std::string DesktopProgram::projectText(const fs::path& path)
{
    const std::string packed = readFile(path);
    z_stream stream = {};
    // Window bits 15 + 16 accept only a gzip wrapper, the same wrapper that gzipped writes.
    EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    std::string text;
    int result = Z_OK;
    char buffer[65536];
    // Inflates in 64 KiB pieces until inflate returns anything but Z_OK. Z_STREAM_END means the
    // whole stream was read; truncated or damaged input ends the loop with another code and fails
    // the check below.
    while (result == Z_OK)
    {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof(buffer);
        result = inflate(&stream, Z_NO_FLUSH);
        // Appends only what this pass produced: the buffer size minus the space still free.
        text.append(buffer, sizeof(buffer) - stream.avail_out);
    }
    inflateEnd(&stream);
    EXPECT_EQ(result, Z_STREAM_END) << path;
    return text;
}

fs::path DesktopProgram::writeClip(const std::string& name, uint32_t frameCount) const
{
    return writeClip(name, clipDescription(frameCount));
}
} // namespace corvanta::test
