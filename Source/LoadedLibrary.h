#pragma once
// A shared library opened by its absolute path. A library is never looked up by a bare or relative name,
// which would let the loader's search paths or the current folder decide what code runs inside a host.
#include "ResultStatus.h"

#include <memory>
#include <string>

class LoadedLibrary
{
public:
    // `folder` must be an absolute path (the trailing separator is optional); an empty one, as
    // getModuleFolder gives on failure, is refused with a failed status and nothing is loaded.
    static std::unique_ptr<LoadedLibrary> open(const std::wstring& folder, const std::wstring& fileName,
                                               ResultStatus& status);
    // The one rule for where a library may come from: a folder given as an absolute path.
    static bool isAbsoluteFolder(const std::wstring& folder)
    {
        return !folder.empty() && folder.front() == L'/';
    }
    // Keeps the library loaded for the rest of the process, for code whose threads or objects may outlive
    // any one caller.
    static void keepForProcessLifetime(std::unique_ptr<LoadedLibrary> library);
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    void* symbol(const char* name) const;
    const std::wstring& path() const { return m_path; }

private:
    LoadedLibrary(void* handle, std::wstring path);

    void* m_handle;
    std::wstring m_path;
};
