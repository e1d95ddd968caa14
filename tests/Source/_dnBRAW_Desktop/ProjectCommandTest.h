#pragma once
// Shared by the project command tests: projects shaped like the ones Premiere Pro writes, the folder listing
// that shows no temporary file was left behind, and a folder that not even the superuser may write into.
#include "DesktopProgramFixture.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace corvanta::test
{
// Settings of `bytes` bytes as Premiere Pro stores them in an element such as ImporterPrefs: base64 text
// wrapped at 60 columns, its first part on the line of `openTag` and `closeTag` after its last part.
std::vector<std::string> base64Element(const std::string& openTag, const std::string& closeTag, size_t bytes);

// The media element of a clip as Premiere Pro writes it, with its paths, a one-line offline reason and
// base64 importer settings of `prefsBytes` bytes: with 300 bytes it closes 21 lines after it opens, with
// 4 KiB 106 lines after.
std::vector<std::string> clipMediaElement(const std::string& id, const std::string& path, size_t prefsBytes);
// The media element of a title: no file, 6 KiB of base64 settings (the element closes 144 lines after it
// opens) and the "<Infinite>true</Infinite>" line of a still.
std::vector<std::string> titleMediaElement(const std::string& id);

// A project's XML lines as Premiere Pro writes them (tab indents, no line ends): two clips, whose media
// paths are kRealProjectPaths, and a title; the first clip's chain holds the camera maker's source-settings
// effect with this system's after it, so every project command has work to do.
std::vector<std::string> premiereProjectLines();
inline const std::vector<std::string> kRealProjectPaths = {"D:\\Footage\\A001_08121545_C003.braw",
                                                           "D:\\Footage\\A002_08121612_C011.braw"};
// The lines, each followed by `lineEnd`.
std::string joinLines(const std::vector<std::string>& lines, const char* lineEnd);

// The names in a folder, to show a refused write left nothing behind.
std::set<std::string> folderEntries(const std::filesystem::path& folder);

// Makes a folder unwritable for the length of a test: mode 0555 and, for the superuser whom modes do not
// stop, the file system's immutable flag. `usable` is false where neither can be had.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const std::filesystem::path& folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool usable() const { return m_usable; }

private:
    std::filesystem::path m_folder;
    bool m_immutable = false;
    bool m_usable = false;
};
} // namespace corvanta::test
