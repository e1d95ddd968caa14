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
