#pragma once
// Small helpers between the program and the desktop: the folder of the running module, debugger output and
// showing a path in the file manager.
#include "ResultStatus.h"

#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The folder of the module (plug-in or program) that holds this code, with a trailing separator; empty when
// the module's file cannot be found, so that no caller can mistake the result for a usable folder.
std::wstring getModuleFolder();

// One formatted message (at most 1023 characters) on the debugger output, here the standard error stream.
void debugPrint(const wchar_t* format, ...);

// Starts the desktop's opener with an argument vector (never a shell command line). Tests put a recorder
// here.
using ShellLauncher = std::function<void(const std::vector<std::string>& argv)>;
// Installs a launcher and returns the previous one; an empty launcher restores the system's.
ShellLauncher setShellLauncher(ShellLauncher launcher);

// Shows a path in the file manager: a folder is opened itself, anything else by the folder that holds it (or
// would hold it). With createIfMissing, a missing folder at the path is created with its parents first. The
// file manager offers no selection of a file, so selectFile opens the file's folder.
void openInExplorer(const std::wstring& path, bool createIfMissing, bool selectFile);

// Hands a web address to the desktop's default browser. Only "http://" and "https://" addresses are opened:
// any other scheme would let a page decide which program the desktop starts. Returns whether it was handed
// on.
bool openInDefaultBrowser(const std::string& address);

// Gives a background thread the lowest scheduling priority (the idle policy): success with "Thread Priority
// changed from <old> to <new>", the policy numbers before and after (0 normal, 5 idle), or failure with the
// system's error number.
[[nodiscard]] ResultStatus setLowestThreadPriority(std::thread::native_handle_type thread);
