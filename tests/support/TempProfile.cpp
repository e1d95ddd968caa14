/*
 * Gives tests a private temporary folder and a private profile. TempFolder makes a unique folder
 * with mkdtemp and deletes it on destruction. TempProfileTest points USERPROFILE at such a folder,
 * saves and restores USERPROFILE and HOME, and resets the logger at both ends of a test. readFile
 * and writeFile read and write whole files.
 */
#include "TempProfile.h"

#include "dnLogging.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvanta::test
{
TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "corvanta-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so afterwards pattern holds the path of the created
    // folder.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    // The owner's rights on the folder are restored first, so a test that took them away does not
    // block the removal. Errors are ignored on both calls.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

namespace
{
void resetLogger()
{
    stopLogging();
    dnLogger& logger = theLogger();
    const std::lock_guard lock(logger.mutex);
    logger.logFolder.clear();
    logger.logFilePath.clear();
}
} // namespace

void TempProfileTest::SetUp()
{
    resetLogger();
    if (const char* previous = std::getenv("USERPROFILE"))
    {
        m_previous = previous;
        m_hadPrevious = true;
    }
    setenv("USERPROFILE", m_folder.path().c_str(), 1);
}

void TempProfileTest::removeProfile()
{
    unsetenv("USERPROFILE");
    // Only the first removal saves HOME, so TearDown restores the value from before any removal.
    if (const char* home = std::getenv("HOME"); home != nullptr && !m_homeRemoved)
    {
        m_previousHome = home;
        m_homeRemoved = true;
    }
    unsetenv("HOME");
}

void TempProfileTest::TearDown()
{
    resetLogger();
    // If HOME was unset before removeProfile, it stays unset here.
    if (m_homeRemoved)
        setenv("HOME", m_previousHome.c_str(), 1);
    if (m_hadPrevious)
        setenv("USERPROFILE", m_previous.c_str(), 1);
    else
        unsetenv("USERPROFILE");
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}
} // namespace corvanta::test
