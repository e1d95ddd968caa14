#include "AtomicFile.h"

#include "support/TempProfile.h"
#include "support/UnnamedFiles.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using corvanta::test::readFile;
using corvanta::test::writeFile;

namespace
{
constexpr uid_t kOtherUser = 65534;

TEST(CrLfLineEnds, ConvertsOnlyBareLineFeeds)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a", "a"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"\r\r\n", "\r\r\n"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(toCrLfLineEnds(in), out) << in;
}

class AtomicFileTest : public corvanta::test::TempProfileTest
{
protected:
    // Temporary files start with ".cv"; none may be left after a write, whatever its outcome.
    bool temporaryLeft() const
    {
        for (const auto& entry : fs::recursive_directory_iterator(profile()))
        {
            if (entry.path().filename().string().starts_with(".cv"))
                return true;
        }
        return false;
    }

    // Runs `work` in a child process as another, unprivileged user: the cases that root may always write.
    static int runAsOtherUser(const std::function<int()>& work)
    {
        const pid_t child = ::fork();
        if (child == 0)
        {
            const bool switched = ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0;
            ::_exit(switched ? work() : 100);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
    }

    // Runs `work` in a child process that can make no unnamed file, as on exFAT drives and network shares;
    // a child killed by a signal gives 128 and the signal's number, as a shell says it.
    static int runWithoutUnnamedFiles(const std::function<int()>& work)
    {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(corvanta::test::refuseUnnamedFiles() ? work() : 100);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFSIGNALED(status))
            return 128 + WTERMSIG(status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
    }

    size_t productTemporaries() const
    {
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(profile()))
            count += corvanta::test::isProductTemporaryName(entry.path().filename().string()) ? 1 : 0;
        return count;
    }
};

TEST_F(AtomicFileTest, ReplacesExistingFileWhole)
{
    const auto path = profile() / "file.txt";
    writeFile(path, std::string(1000, 'o'));
    ASSERT_FALSE(writeFileAtomically(path.wstring(), "new").failed);
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
}

TEST_F(AtomicFileTest, MissingFolderIsReported)
{
    const auto path = profile() / "absent" / "file.txt";
    const ResultStatus status = writeFileAtomically(path.wstring(), "x");
    EXPECT_TRUE(status.failed);
    EXPECT_EQ(getResultMessage(status), "Impossible to create a temporary file beside " + path.string() +
                                            " : No such file or directory");
}

// Names up to the system's limit of 255 bytes: the temporary name must not grow with the file's name.
TEST_F(AtomicFileTest, LongestFileNamesCanBeWritten)
{
    for (const size_t length : {248u, 249u, 250u, 254u, 255u})
    {
        const auto path = profile() / std::string(length, 'n');
        writeFile(path, "old");
        const ResultStatus status = writeFileAtomically(path.wstring(), "new");
        EXPECT_EQ(status.failed, 0) << length << " " << getResultMessage(status);
        EXPECT_EQ(readFile(path), "new") << length;
        fs::remove(path);
    }
    EXPECT_TRUE(fs::is_empty(profile()));
}

// The user's file stays what it was: a link stays a link to the updated target, permissions and hard links
// are kept, and what may not be written is refused with the file untouched.
TEST_F(AtomicFileTest, WritesTheUsersFileAsItIs)
{
    struct Case
    {
        const char* name;
        void (*prepare)(const fs::path& folder);
        const char* written; // the path written, relative to the profile
        const char* read;    // the file that then holds "new", or "old" after a refusal
        const char* refusal; // the refusal's text after "Impossible to write <path>", or null
    };
    const Case cases[] = {
        {"relative link",
         [](const fs::path& f)
         {
             writeFile(f / "elsewhere/target", "old");
             fs::create_symlink("elsewhere/target", f / "link");
         },
         "link", "elsewhere/target", nullptr},
        {"link to a link",
         [](const fs::path& f)
         {
             writeFile(f / "elsewhere/target", "old");
             fs::create_symlink(f / "elsewhere/target", f / "elsewhere/inner");
             fs::create_symlink("elsewhere/inner", f / "link");
         },
         "link", "elsewhere/target", nullptr},
        {"dangling link", [](const fs::path& f) { fs::create_symlink("elsewhere/target", f / "link"); },
         "link", "elsewhere/target", nullptr},
        {"private file",
         [](const fs::path& f)
         {
             writeFile(f / "file", "old");
             fs::permissions(f / "file", fs::perms(0600));
         },
         "file", "file", nullptr},
        {"file with set-group-id",
         [](const fs::path& f)
         {
             writeFile(f / "file", "old");
             fs::permissions(f / "file", fs::perms(02750));
         },
         "file", "file", nullptr},
        {"hard link",
         [](const fs::path& f)
         {
             writeFile(f / "file", "old");
             fs::create_hard_link(f / "file", f / "elsewhere/second");
         },
         "file", "elsewhere/second", nullptr},
        {"read-only file",
         [](const fs::path& f)
         {
             writeFile(f / "file", "old");
             fs::permissions(f / "file", fs::perms(0444));
         },
         "file", "file", " : the file is read-only for this user"},
        {"folder", [](const fs::path& f) { fs::create_directories(f / "file"); }, "file", nullptr,
         " : it is not a regular file"},
        {"named pipe", [](const fs::path& f) { ::mkfifo((f / "file").c_str(), 0644); }, "file", nullptr,
         " : it is not a regular file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(profile());
        fs::create_directories(profile() / "elsewhere");
        c.prepare(profile());
        const fs::path path = profile() / c.written;
        const bool isLink = fs::is_symlink(path);
        const fs::perms modeBefore = fs::symlink_status(path).permissions();
        const ResultStatus status = writeFileAtomically(path.wstring(), "new");
        EXPECT_EQ(status.failed, c.refusal != nullptr ? 1 : 0) << getResultMessage(status);
        if (c.refusal != nullptr)
        {
            EXPECT_EQ(getResultMessage(status), "Impossible to write " + path.string() + c.refusal);
        }
        if (c.read != nullptr)
        {
            EXPECT_EQ(readFile(profile() / c.read), c.refusal != nullptr ? "old" : "new");
        }
        EXPECT_EQ(fs::is_symlink(path), isLink);
        if (!isLink && fs::is_regular_file(path))
        {
            EXPECT_EQ(fs::status(path).permissions(), modeBefore);
        }
        if (std::string(c.name) == "hard link")
        {
            EXPECT_EQ(fs::hard_link_count(path), 2u);
        }
        EXPECT_FALSE(temporaryLeft());
    }
}

TEST_F(AtomicFileTest, ALinkLoopIsReported)
{
    fs::create_symlink("loop", profile() / "loop");
    const ResultStatus status = writeFileAtomically((profile() / "loop").wstring(), "new");
    EXPECT_EQ(getResultMessage(status), "Impossible to follow the link " + (profile() / "loop").string() +
                                            " : Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(profile() / "loop"));
}

// Root may give the file back to its owner, and does.
TEST_F(AtomicFileTest, KeepsTheOwnerOfAnotherUsersFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a file to another owner";
    const fs::path path = profile() / "theirs";
    writeFile(path, "old");
    ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0);
    fs::permissions(path, fs::perms(0640));
    ASSERT_EQ(writeFileAtomically(path.wstring(), "new").failed, 0);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOtherUser);
    EXPECT_EQ(st.st_gid, kOtherUser);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(path), "new");
}

// What an ordinary user meets: another user's file is refused, and the user's own file in a folder they may
// not add files to is written in place. The test makes the files as root and writes as another user.
TEST_F(AtomicFileTest, AsAnUnprivilegedUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of two owners";
    fs::permissions(profile(), fs::perms(0755));
    const fs::path locked = profile() / "locked";
    fs::create_directories(locked);
    writeFile(locked / "mine", "old");
    ASSERT_EQ(::chown((locked / "mine").c_str(), kOtherUser, kOtherUser), 0);
    writeFile(locked / "theirs", "old");
    fs::permissions(locked, fs::perms(0555));
    struct stat st
    {
    };
    ASSERT_EQ(::stat((locked / "mine").c_str(), &st), 0);
    const ino_t inode = st.st_ino;

    EXPECT_EQ(runAsOtherUser([&] { return writeFileAtomically((locked / "mine").wstring(), "new").failed; }),
              0);
    EXPECT_EQ(readFile(locked / "mine"), "new");
    ASSERT_EQ(::stat((locked / "mine").c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);

    EXPECT_EQ(runAsOtherUser(
                  [&]
                  {
                      const ResultStatus status = writeFileAtomically((locked / "theirs").wstring(), "new");
                      return getResultMessage(status) == "Impossible to write " +
                                                             (locked / "theirs").string() +
                                                             " : the file is read-only for this user"
                                 ? 0
                                 : 1;
                  }),
              0);
    EXPECT_EQ(readFile(locked / "theirs"), "old");

    EXPECT_EQ(runAsOtherUser([&] { return writeFileAtomically((locked / "new").wstring(), "new").failed; }),
              1);
    EXPECT_FALSE(fs::exists(locked / "new"));
    fs::permissions(locked, fs::perms(0755));
    EXPECT_FALSE(temporaryLeft());
}

TEST_F(AtomicFileTest, NewFileNeverReplacesAnExistingOne)
{
    const fs::path path = profile() / "backup";
    bool existed = true;
    ASSERT_EQ(writeNewFileAtomically(path.wstring(), "first", existed).failed, 0);
    EXPECT_FALSE(existed);
    EXPECT_EQ(writeNewFileAtomically(path.wstring(), "second", existed).failed, 1);
    EXPECT_TRUE(existed);
    EXPECT_EQ(readFile(path), "first");
    EXPECT_FALSE(temporaryLeft());
}

TEST_F(AtomicFileTest, ReadsOnlyRegularFiles)
{
    writeFile(profile() / "file", "content");
    fs::create_directories(profile() / "folder");
    ::mkfifo((profile() / "pipe").c_str(), 0644);
    writeFile(profile() / "large", std::string(11, 'x'));
    struct Case
    {
        const char* name;
        FileReadResult result;
    };
    const Case cases[] = {
        {"file", FileReadResult::Read},          {"missing", FileReadResult::Missing},
        {"file/below", FileReadResult::Missing}, {"folder", FileReadResult::NotRegular},
        {"pipe", FileReadResult::NotRegular},    {"large", FileReadResult::TooLarge},
    };
    for (const Case& c : cases)
    {
        std::string content = "stale";
        int error = 0;
        EXPECT_EQ(readRegularFile((profile() / c.name).wstring(), 10, content, error), c.result) << c.name;
        EXPECT_EQ(content, c.result == FileReadResult::Read ? "content" : "") << c.name;
    }
}

TEST_F(AtomicFileTest, AStreamedWriteReplacesTheFileOnlyOnCommit)
{
    const auto path = profile() / "project.prproj";
    writeFile(path, "old");
    {
        AtomicFileWriter writer(path.wstring());
        ASSERT_TRUE(writer.good());
        writer.write(std::string(300000, 'a'));
        writer.write("tail");
        EXPECT_EQ(readFile(path), "old");
        // Where the file system has unnamed files the temporary file has no name yet: a process killed now
        // leaves nothing behind.
        const int unnamed = ::open(profile().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (unnamed >= 0)
        {
            ::close(unnamed);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(profile()), {}), 1);
        }
    }
    // Dropped without a commit: the old file stays and no temporary file is left beside it.
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(profile()), {}), 1);

    AtomicFileWriter writer(path.wstring());
    writer.write(std::string(300000, 'a'));
    writer.write("tail");
    ASSERT_FALSE(writer.commit().failed);
    EXPECT_EQ(readFile(path), std::string(300000, 'a') + "tail");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(profile()), {}), 1);
}

// Where the file system has no unnamed files (exFAT, network shares) the temporary file has a name while it
// is written, and a writer that was killed left it there for good. The next temporary file made in its
// folder removes it; never a file of another naming, nor one that a running writer holds.
TEST_F(AtomicFileTest, WithoutUnnamedFilesTheNextWriteRemovesAKilledWritersFile)
{
    const fs::path project = profile() / "project.prproj";
    writeFile(project, "old");
    const int killed = runWithoutUnnamedFiles(
        [&]
        {
            AtomicFileWriter writer(project.wstring());
            writer.write(std::string(300000, 'a'));
            ::raise(SIGKILL);
            return 1;
        });
    EXPECT_EQ(killed, 128 + SIGKILL);
    EXPECT_EQ(readFile(project), "old");
    ASSERT_EQ(productTemporaries(), 1u) << "the killed writer's file";

    const fs::path others[] = {profile() / ".cv0123abcd", profile() / ".cv0123ABCD.corvanta-part",
                               profile() / ".cv0123abcg.corvanta-part",
                               profile() / ".cv0123abcd0.corvanta-part",
                               profile() / ".cv0123abcd.corvanta-part.bak"};
    for (const fs::path& other : others)
        writeFile(other, "another program's");
    const fs::path held = profile() / ".cv0123abcd.corvanta-part";
    writeFile(held, "a running writer's");
    const int holder = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    const int written = runWithoutUnnamedFiles(
        [&]
        {
            bool existed = false;
            AtomicFileWriter writer(project.wstring());
            writer.write("streamed");
            const bool streamed = writer.commit().failed == 0;
            return streamed &&
                           writeFileAtomically((profile() / "options.ini").wstring(), "options").failed ==
                               0 &&
                           writeNewFileAtomically((profile() / "backup").wstring(), "backup", existed)
                                   .failed == 0
                       ? 0
                       : 1;
        });
    EXPECT_EQ(written, 0);
    EXPECT_EQ(readFile(project), "streamed");
    EXPECT_EQ(readFile(profile() / "options.ini"), "options");
    EXPECT_EQ(readFile(profile() / "backup"), "backup");
    EXPECT_EQ(productTemporaries(), 1u) << "only the held one";
    EXPECT_EQ(readFile(held), "a running writer's");
    for (const fs::path& other : others)
        EXPECT_EQ(readFile(other), "another program's") << other;
    ::close(holder);
}
} // namespace
