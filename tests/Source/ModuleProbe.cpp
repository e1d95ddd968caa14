// A loadable module that reports the folder its own code lives in.
#include "SystemHelpers.h"

#include <cwchar>

extern "C" __attribute__((visibility("default"))) void corvantaProbeModuleFolder(wchar_t* out,
                                                                                 size_t capacity)
{
    std::wcsncpy(out, getModuleFolder().c_str(), capacity - 1);
    out[capacity - 1] = L'\0';
}
