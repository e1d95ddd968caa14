#pragma once
// Every test that touches files runs in a profile of its own, so no test ever writes to the real one.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace corvanta::test
{
// A fresh temporary folder, removed with everything in it when the holder goes.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::wstring wpath() const { return m_path.wstring(); }

private:
    std::filesystem::path m_path;
};

// Points USERPROFILE at a fresh temporary folder for the length of a test. The logger starts and ends each
// test stopped and without its cached log folder, which would otherwise point into an earlier test's
// deleted profile when all cases run in one process.
class TempProfileTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& profile() const { return m_folder.path(); }
    // Leaves the process without any profile variable (USERPROFILE and its fallback HOME) until TearDown.
    void removeProfile();

private:
    TempFolder m_folder;
    std::string m_previous;
    bool m_hadPrevious = false;
    std::string m_previousHome;
    bool m_homeRemoved = false;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
} // namespace corvanta::test
