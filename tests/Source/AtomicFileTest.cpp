#include "AtomicFile.h"

#include "support/TempProfile.h"

#include <gtest/gtest.h>

using corvanta::test::readFile;
using corvanta::test::writeFile;

namespace
{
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
} // namespace
