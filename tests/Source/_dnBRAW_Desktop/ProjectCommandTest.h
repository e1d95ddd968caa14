#pragma once
// Shared by the project command tests: projects written for the test, the folder listing that shows no
// temporary file was left behind, and a folder that not even the superuser may write into.
#include "DesktopProgramFixture.h"

#include <filesystem>
#include <set>
#include <string>

namespace corvanta::test
{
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
