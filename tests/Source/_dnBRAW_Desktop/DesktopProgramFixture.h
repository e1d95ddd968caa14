#pragma once
// Runs the built `Corvanta` program as the panel does: a separate process in a temporary profile, beside the
// SDK stand-in in the plug-in folder.
#include "ProcessRunner.h"
#include "TempProfile.h"
#include "braw/clip/ClipDescription.h"

#include <filesystem>
#include <string>
#include <vector>

namespace corvanta::test
{
class DesktopProgram : public TempProfileTest
{
protected:
    ProcessResult run(const std::vector<std::string>& arguments) const;
    // The program with every file it writes limited to `bytes`, as a disk that fills up mid-write: a write
    // past the limit fails (the signal it would raise is ignored).
    ProcessResult runWithFileSizeLimit(const std::vector<std::string>& arguments, size_t bytes) const;
    // The program killed by the system as it writes past `bytes` into any file, as a run that is ended from
    // outside half-way through its work.
    ProcessResult runKilledAtFileSize(const std::vector<std::string>& arguments, size_t bytes) const;
    // The same program copied into `folder`, started from there: no SDK library beside it unless put there.
    ProcessResult runFrom(const std::filesystem::path& folder,
                          const std::vector<std::string>& arguments) const;
    // From now on (or no longer) the runs above see a drive without unnamed files, as on exFAT drives and
    // network shares.
    void setUnnamedFiles(bool available) { m_unnamedFiles = available; }

    std::filesystem::path product() const { return profile() / "AppData/Roaming/Dorunel/Corvanta"; }
    std::filesystem::path commandFile() const { return product() / "Cache/Corvanta_CmdFile.txt"; }
    void enableLogging(const char* level) const;
    std::string commandLog(const std::string& command) const;

    std::filesystem::path cache() const { return product() / "Cache"; }
    std::filesystem::path projectFolder() const { return profile() / "projects"; }
    // A project file as Premiere writes it: the XML text compressed with gzip.
    std::filesystem::path writeProject(const std::string& name, const std::string& xml) const;
    // One gzip member of `text` at zlib's default level, without header fields.
    static std::string gzipped(const std::string& text);
    // The XML text of a project file; fails the test when it is no whole gzip stream.
    static std::string projectText(const std::filesystem::path& path);

    std::filesystem::path clipFolder() const { return profile() / "clips"; }
    // A 64x36 clip at 24 frames per second with a stereo sound track.
    braw::ClipDescription clipDescription(uint32_t frameCount) const;
    std::filesystem::path writeClip(const std::string& name, const braw::ClipDescription& description) const;
    std::filesystem::path writeClip(const std::string& name, uint32_t frameCount) const;

private:
    // The program to start: `Corvanta` itself, or the launcher that refuses it unnamed files, followed by it.
    std::vector<std::string> program() const;

    bool m_unnamedFiles = true;
};
} // namespace corvanta::test
