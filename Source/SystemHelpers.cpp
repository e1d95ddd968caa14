/*
 * Desktop helpers on a POSIX system: the folder of the module, debug text on standard error,
 * opening folders and web addresses through xdg-open, and the idle scheduling policy for a thread.
 * The two openers build an argument vector and pass it to launch, which calls the launcher
 * installed with setShellLauncher, or, when none is installed, spawns the program directly. The
 * launcher is shared state behind one mutex.
 */
#include "SystemHelpers.h"

#include "dnFileSystem.h"
#include "os/System.h"
#include "os/Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Passed to posix_spawnp, so the opener gets this process's environment.
extern char** environ;

namespace
{
constexpr size_t kDebugBufferLength = 1024;

void spawnOpener(const std::vector<std::string>& argv)
{
    // The pointers point into argv's strings, which must outlive the spawn call.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp looks args[0] up on the search path; when the spawn fails, nothing is started
    // and no reaping thread is made.
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return;
    // The opener may outlive the window that asked for it; reap it off the user-interface thread.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

std::mutex g_launcherMutex;
ShellLauncher g_launcher;

void launch(const std::vector<std::string>& argv)
{
    ShellLauncher launcher;
    {
        std::lock_guard lock(g_launcherMutex);
        // The launcher is copied under the lock and called after it is released, so a launcher
        // that itself calls setShellLauncher does not block on the non-recursive mutex.
        launcher = g_launcher;
    }
    if (launcher)
        launcher(argv);
    else
        spawnOpener(argv);
}
} // namespace

std::wstring getModuleFolder()
{
    // The address of this static lies inside the module that holds this code, so the lookup finds
    // that module even when it is a plug-in loaded by another program.
    static const char anchor = 0;
    const int error = errno;
    std::wstring folder = corvanta::os::moduleFolderOf(&anchor);
    if (folder.empty())
    {
        debugPrint(L"GetModuleFileName failed, error = %d", error);
        return {};
    }
    // A separator is added only when missing, so "/opt/x/" stays as it is.
    if (folder.back() != L'/')
        folder += getPathSeparator();
    return folder;
}

void debugPrint(const wchar_t* format, ...)
{
    wchar_t buffer[kDebugBufferLength] = {};
    va_list args;
    va_start(args, format);
    std::vswprintf(buffer, kDebugBufferLength, format, args);
    va_end(args);
    // Terminates the buffer even when vswprintf fails or cuts the message at 1023 characters.
    buffer[kDebugBufferLength - 1] = L'\0';
    const std::string text = corvanta::text::wideToUtf8(buffer) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

ShellLauncher setShellLauncher(ShellLauncher launcher)
{
    std::lock_guard lock(g_launcherMutex);
    // After the swap the parameter holds the previous launcher, which is returned.
    std::swap(g_launcher, launcher);
    return launcher;
}

void openInExplorer(const std::wstring& path, bool createIfMissing, [[maybe_unused]] bool selectFile)
{
    if (createIfMissing && !isFolder(path))
    {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(toSystemPath(path)), ec);
    }
    std::wstring folder = path;
    if (!isFolder(path))
    {
        // The folder is kept up to and including the last separator: "a/b.txt" gives "a/"; no
        // separator gives an empty folder, which becomes "./" below.
        const size_t separator = path.find_last_of(L"/\\");
        folder = separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
    }
    // A relative folder is named from the current one, so that no folder name can pass for an option.
    if (folder.empty() || folder.front() != L'/')
        folder = L"./" + folder;
    launch({"xdg-open", toSystemPath(folder)});
}

bool openInDefaultBrowser(const std::string& address)
{
    const auto startsWithNoCase = [&address](std::string_view prefix)
    {
        return address.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), address.begin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    if (!startsWithNoCase("http://") && !startsWithNoCase("https://"))
        return false;
    launch({"xdg-open", address});
    return true;
}

ResultStatus setLowestThreadPriority(std::thread::native_handle_type thread)
{
    int before = 0;
    sched_param parameters = {};
    int error = ::pthread_getschedparam(thread, &before, &parameters);
    // A thread already on the idle policy is left as it is; the policy is then read again, so
    // "after" reports what the system holds.
    if (error == 0 && before != SCHED_IDLE)
    {
        // The idle policy takes only priority 0.
        parameters.sched_priority = 0;
        error = ::pthread_setschedparam(thread, SCHED_IDLE, &parameters);
    }
    int after = before;
    if (error == 0)
        error = ::pthread_getschedparam(thread, &after, &parameters);
    if (error != 0)
        return makeFailure(L"Failed to set Lowest Priority mode on checkInstallFolder thread - Error " +
                           std::to_wstring(error));
    ResultStatus status;
    setResult(status,
              L"Thread Priority changed from " + std::to_wstring(before) + L" to " + std::to_wstring(after),
              true);
    return status;
}
