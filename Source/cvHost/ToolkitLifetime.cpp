#include "ToolkitLifetime.h"

#include <dlfcn.h>
#include <wx/image.h>
#include <wx/richtext/richtextctrl.h>

namespace
{
void keepLibraryOf(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname || info.dli_fname[0] != '/')
        return;
    if (void* library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
        dlclose(library);
}
} // namespace

void keepWindowToolkitLoaded()
{
    // One address in each toolkit library this product links; each pins its own dependencies with it.
    keepLibraryOf(reinterpret_cast<const void*>(&wxImage::AddHandler));
    keepLibraryOf(wxCLASSINFO(wxRichTextCtrl));
}
