/*
 * Drives the update check's worker thread against local HTTP servers, file addresses, named pipes
 * and stopped runs, and checks the build number it reports through updateCheckDoneEvent. Each run
 * goes through runCheck, which points the worker at the app-data folder, waits for it to end,
 * flushes the event it queued into a local handler and checks that the downloaded archive is gone
 * again. A served case pairs a server behaviour and body with the expected number: the number in
 * the named text entry, or 0 when the address, archive, entry or number is refused. The remaining
 * tests cover a server that vanished, schemes other than HTTP, file addresses and a stop request
 * mid-download.
 */
#include "ChangelogDownload.h"
#include "LocalHttpServer.h"
#include "MyThread.h"
#include "WindowFixtures.h"
#include "dnFileSystem.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <wx/app.h>

using namespace corvanta::test;

namespace
{
// The published build, as the update check's worker reads it, or -1 when it queued nothing.
class UpdateCheckTest : public PopupTest
{
protected:
    int runCheck(const std::string& address)
    {
        // The worker gets the folder with a trailing separator and the archive name apart; the
        // deletion check below joins them the same way.
        std::wstring folder;
        EXPECT_FALSE(getAppDataFolder(folder).failed);
        m_folder = folder + getPathSeparator();
        // The thread holds &target, so it is waited for before target leaves scope at the return.
        wxEvtHandler target;
        int received = -1;
        target.Bind(updateCheckDoneEvent, [&received](wxCommandEvent& event) { received = event.GetInt(); });
        // The first name is the entry whose number is reported, as the served cases show; the last
        // is the file the archive is saved under in m_folder.
        MyThread thread(&target, "Corvanta.txt", address, m_folder, "Changelog_Corvanta.zip");
        EXPECT_EQ(thread.Run(), wxTHREAD_NO_ERROR);
        // Wait comes before ProcessPendingEvents so the event, queued from the worker thread, is
        // already pending when the queue is flushed.
        thread.Wait();
        wxTheApp->ProcessPendingEvents();
        EXPECT_FALSE(pathExists(m_folder + L"Changelog_Corvanta.zip"))
            << "the archive is deleted after every attempt";
        return received;
    }

    std::wstring m_folder;
};

// One served case: name is also the test's name, mode the server's behaviour, body what it sends,
// and build the number runCheck must return.
struct ServedCase
{
    const char* name;
    LocalHttpServer::Mode mode;
    std::string body;
    int build;
};

void PrintTo(const ServedCase& c, std::ostream* out)
{
    *out << c.name;
}

class ServedArchiveTest : public UpdateCheckTest, public ::testing::WithParamInterface<ServedCase>
{
};

// Every case, redirect and not-found included, expects exactly one request: the worker asks once
// per run.
TEST_P(ServedArchiveTest, ReadsTheBuildOrSaysNothing)
{
    const ServedCase& c = GetParam();
    LocalHttpServer server(c.mode, c.body);
    EXPECT_EQ(runCheck(server.address()), c.build);
    EXPECT_EQ(server.requests(), 1);
}

// Traced: " \t\n406 is out\n" gives 406, so leading blanks and trailing text are skipped; "build
// 405" gives 0, as text before the number is not. The folder and Changelog.txt entries come first
// yet 407 is read, not 999. A name that differs only in case, or the entry inside a folder, counts
// as missing, and 99999999999, beyond int, gives 0.
INSTANTIATE_TEST_SUITE_P(
    Archives, ServedArchiveTest,
    ::testing::Values(
        ServedCase{"NewerBuild", LocalHttpServer::Mode::Serve, makeZip({{"Corvanta.txt", "405\n"}}), 405},
        ServedCase{"SameBuild", LocalHttpServer::Mode::Serve, makeZip({{"Corvanta.txt", "404"}}), 404},
        ServedCase{"BlanksAndTextAroundTheNumber", LocalHttpServer::Mode::Serve,
                   makeZip({{"Corvanta.txt", " \t\n406 is out\n"}}), 406},
        ServedCase{"EntryAfterAFolderAndAnotherFile", LocalHttpServer::Mode::Serve,
                   makeZip({{"docs/", ""}, {"Changelog.txt", "999"}, {"Corvanta.txt", "407"}}), 407},
        ServedCase{"NameDiffersInCase", LocalHttpServer::Mode::Serve, makeZip({{"corvanta.txt", "405"}}), 0},
        ServedCase{"MissingEntry", LocalHttpServer::Mode::Serve, makeZip({{"Other.txt", "405"}}), 0},
        ServedCase{"EntryInAFolder", LocalHttpServer::Mode::Serve, makeZip({{"x/Corvanta.txt", "405"}}), 0},
        ServedCase{"NotANumber", LocalHttpServer::Mode::Serve, makeZip({{"Corvanta.txt", "build 405"}}), 0},
        ServedCase{"NumberTooLarge", LocalHttpServer::Mode::Serve, makeZip({{"Corvanta.txt", "99999999999"}}),
                   0},
        ServedCase{"MalformedArchive", LocalHttpServer::Mode::Serve, "PK\x03\x04 this is no zip archive", 0},
        ServedCase{"NotFound", LocalHttpServer::Mode::NotFound, "", 0},
        ServedCase{"RedirectToALocalFileIsRefused", LocalHttpServer::Mode::Redirect, "file:///etc/hostname",
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

// The server is destroyed in its own scope, so the address names a port nothing listens on; the
// result is 0, not -1, so even a failed connection queues an event.
TEST_F(UpdateCheckTest, ServerGoneGivesZero)
{
    std::string address;
    {
        LocalHttpServer server(LocalHttpServer::Mode::Serve, makeZip({{"Corvanta.txt", "405"}}));
        address = server.address();
    }
    EXPECT_EQ(runCheck(address), 0);
}

// A "file" address is never read: a named pipe in its place blocked the download in its open, where neither
// the stop request nor the time limit reached it, and the window's closing waited for it for good (so did a
// share that stopped answering). The pipe is watched from a writer that opens it only once a reader does,
// which also sets such a reader free, so a regression fails here instead of hanging.
TEST_F(UpdateCheckTest, AFileAddressIsNeverRead)
{
    // profile() is the test's own folder, so the file stays outside the app-data folder the worker
    // downloads into.
    const std::filesystem::path folder = profile() / "published";
    const std::filesystem::path archive = folder / "Changelog_Corvanta.zip";
    writeFile(archive, makeZip({{"Corvanta.txt", "408\r\n"}}));
    // A plain file address gives 0 and the file is left in place, so it is neither read nor moved.
    EXPECT_EQ(runCheck("file://" + archive.string()), 0);
    EXPECT_TRUE(std::filesystem::exists(archive));

    const std::filesystem::path pipe = folder / "Changelog_Corvanta_pipe.zip";
    // mkfifo fails if the path already exists, which ASSERT_EQ stops on.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    std::atomic<bool> checked{false};
    std::atomic<bool> opened{false};
    std::thread watcher(
        [&]
        {
            while (!checked)
            {
                // A non-blocking open for writing succeeds only while some reader holds the pipe
                // open, so fd >= 0 shows the check opened it; closing straight away hands that
                // reader end-of-file instead of a wait.
                const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                {
                    opened = true;
                    ::close(fd);
                }
                // Polls every millisecond until checked is set, so even a brief open by the check
                // is seen.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    EXPECT_EQ(runCheck("file://" + pipe.string()), 0);
    // Set only after runCheck returns, so the watcher covers the whole run; join comes before
    // opened is read.
    checked = true;
    watcher.join();
    EXPECT_FALSE(opened) << "the update check opened the named pipe";
}

// Every scheme but "http" and "https" is refused before a connection: each address points at a live local
// server that counts the connections it accepts.
TEST_F(UpdateCheckTest, OtherSchemesAreNeverFetched)
{
    // server.address(scheme, path) builds an address to this same live server under another
    // scheme, so any fetch would show in connections().
    LocalHttpServer server(LocalHttpServer::Mode::Serve, makeZip({{"Corvanta.txt", "405"}}));
    for (const char* scheme : {"ftp", "ftps", "gopher", "dict", "telnet", "imap", "pop3", "smtp", "rtsp",
                               "ldap", "mqtt", "scp", "sftp", "smb", "ws", "tftp"})
        EXPECT_EQ(runCheck(server.address(scheme, "/Changelog_Corvanta.zip")), 0) << scheme;
    // An empty address and one that is not an address also give 0, not -1.
    for (const char* address : {"", "not an address"})
        EXPECT_EQ(runCheck(address), 0) << address;
    EXPECT_EQ(server.connections(), 0);
    // The final http request returns 405, showing the server was live and reachable all along.
    EXPECT_EQ(runCheck(server.address()), 405) << "the same server, asked over http";
}

// A stale archive announcing 999 already sits where the download goes; with the server answering
// not-found the result is 0, so the old file's number is never read, and runCheck checks it is
// gone afterwards.
TEST_F(UpdateCheckTest, AnOldArchiveIsReplaced)
{
    std::wstring folder;
    ASSERT_FALSE(getAppDataFolder(folder).failed);
    writeFile(std::filesystem::path(folder) / "Changelog_Corvanta.zip", makeZip({{"Corvanta.txt", "999"}}));
    LocalHttpServer server(LocalHttpServer::Mode::NotFound, "");
    EXPECT_EQ(runCheck(server.address()), 0);
}

TEST_F(UpdateCheckTest, AStoppedCheckQueuesNothing)
{
    // In Hang mode the server takes the request but never answers, which holds the worker inside
    // its download.
    LocalHttpServer server(LocalHttpServer::Mode::Hang, "");
    std::wstring folder;
    ASSERT_FALSE(getAppDataFolder(folder).failed);
    wxEvtHandler target;
    bool received = false;
    target.Bind(updateCheckDoneEvent, [&received](wxCommandEvent&) { received = true; });
    auto thread = std::make_unique<MyThread>(&target, "Corvanta.txt", server.address(),
                                             folder + getPathSeparator(), "Changelog_Corvanta.zip");
    ASSERT_EQ(thread->Run(), wxTHREAD_NO_ERROR);
    // Waiting for the first request ensures the stop arrives mid-download, not before the worker
    // starts.
    pumpUntil([&server] { return server.requests() > 0; });
    // wxTHREAD_WAIT_BLOCK makes Delete return only after the thread has ended, so any event it
    // queued is pending when flushed next.
    EXPECT_EQ(thread->Delete(nullptr, wxTHREAD_WAIT_BLOCK), wxTHREAD_NO_ERROR);
    wxTheApp->ProcessPendingEvents();
    EXPECT_FALSE(received);
    // A stopped check leaves no partial archive behind.
    EXPECT_FALSE(pathExists(folder + getPathSeparator() + L"Changelog_Corvanta.zip"));
}
} // namespace
