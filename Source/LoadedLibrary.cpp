/*
 * Opens a shared library from a folder and a file name, and wraps the handle so that destroying
 * the wrapper closes the library. The empty-folder, relative-folder and slash-in-name checks all
 * come before any dlopen call, and each one reports through `status`. keepForProcessLifetime moves
 * wrappers into one process-wide list under a mutex. That list is never freed, so those libraries
 * stay open.
 */
#include "LoadedLibrary.h"

#include "dnFileSystem.h"
#include "os/Text.h"

#include <dlfcn.h>
#include <mutex>
#include <vector>

std::unique_ptr<LoadedLibrary> LoadedLibrary::open(const std::wstring& folder, const std::wstring& fileName,
                                                   ResultStatus& status)
{
    clearResult(status);
    if (folder.empty())
    {
        setResult(status, L"Library folder is unknown, library not loaded : " + fileName, false);
        return nullptr;
    }
    if (!isAbsoluteFolder(folder))
    {
        setResult(status, L"Library folder is not an absolute path, library not loaded : " + folder, false);
        return nullptr;
    }
    if (fileName.empty() || fileName.find(L'/') != std::wstring::npos)
    {
        setResult(status, L"Library file name is not a plain file name : " + fileName, false);
        return nullptr;
    }
    // A folder that already ends in '/' gets no second separator, so "/opt/x/" and "a.so" give
    // "/opt/x/a.so".
    const std::wstring path =
        folder.back() == L'/' ? folder + fileName : folder + getPathSeparator() + fileName;
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at its first
    // call. RTLD_LOCAL keeps this library's symbols out of lookups made for other libraries.
    void* handle = dlopen(toSystemPath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        // dlerror can return null, and the message then ends with an empty reason.
        const char* reason = dlerror();
        setResult(status,
                  L"Impossible to load library " + path + L" : " +
                      corvanta::text::utf8ToWide(reason != nullptr ? reason : ""),
                  false);
        return nullptr;
    }
    return std::unique_ptr<LoadedLibrary>(new LoadedLibrary(handle, path));
}

LoadedLibrary::LoadedLibrary(void* handle, std::wstring path) : m_handle(handle), m_path(std::move(path)) {}

LoadedLibrary::~LoadedLibrary()
{
    dlclose(m_handle);
}

void* LoadedLibrary::symbol(const char* name) const
{
    return dlsym(m_handle, name);
}

void LoadedLibrary::keepForProcessLifetime(std::unique_ptr<LoadedLibrary> library)
{
    // Never destroyed, so no library is closed while the process ends with its threads still running.
    static auto* kept = new std::vector<std::unique_ptr<LoadedLibrary>>;
    static std::mutex keptMutex;
    const std::lock_guard lock(keptMutex);
    kept->push_back(std::move(library));
}
