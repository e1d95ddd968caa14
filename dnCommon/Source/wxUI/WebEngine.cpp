#include "WebEngine.h"

#include <dlfcn.h>
#include <string>
#include <wx/cpp.h>
#include <wx/utils.h>
#include <wx/version.h>
#include <wx/webview.h>

namespace
{
// Every release of a wxWidgets series keeps its libraries' names and symbol versions.
#define CORVANTA_WX_SERIES wxSTRINGIZE(wxMAJOR_VERSION) "." wxSTRINGIZE(wxMINOR_VERSION)
constexpr const char* kLibrary = "libwx_gtk3u_webview-" CORVANTA_WX_SERIES ".so.0";
constexpr const char* kSymbolVersion = "WXU_" CORVANTA_WX_SERIES;
#undef CORVANTA_WX_SERIES

// What of the library is reached by name: its static members and event type. Everything else used of a web
// view is virtual or inline.
struct Engine
{
    bool (*isBackendAvailable)(const wxString& backend);
    wxWebView* (*create)(wxWindow* parent, wxWindowID id, const wxString& url, const wxPoint& position,
                         const wxSize& size, const wxString& backend, long style, const wxString& name);
    const wxEventTypeTag<wxWebViewEvent>* navigating;
    const char* webKitBackend;
};

template <typename T> T entry(void* library, const char* name)
{
    return reinterpret_cast<T>(dlvsym(library, name, kSymbolVersion));
}

// A program that links the library itself may hold its own copy of the library's data (a copy relocation),
// which the library's start-up then fills: the program's copy holds the value, the library's own storage not.
template <typename T> T dataEntry(void* library, const char* name)
{
    if (void* linked = dlvsym(RTLD_DEFAULT, name, kSymbolVersion))
        return reinterpret_cast<T>(linked);
    return entry<T>(library, name);
}

// The library beside the toolkit's base library, by its full path: never found through a search path.
std::string libraryPath()
{
    Dl_info base{};
    if (dladdr(reinterpret_cast<const void*>(&wxGetLibraryVersionInfo), &base) == 0 ||
        base.dli_fname == nullptr)
        return {};
    const std::string basePath = base.dli_fname;
    const size_t slash = basePath.rfind('/');
    return slash == std::string::npos ? std::string() : basePath.substr(0, slash + 1) + kLibrary;
}

Engine openEngine()
{
    const std::string path = libraryPath();
    void* library = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr)
        return {};
    return {
        entry<decltype(Engine::isBackendAvailable)>(library, "_ZN9wxWebView18IsBackendAvailableERK8wxString"),
        entry<decltype(Engine::create)>(library,
                                        "_ZN9wxWebView3NewEP8wxWindowiRK8wxStringRK7wxPointRK6wxSizeS4_lS4_"),
        dataEntry<const wxEventTypeTag<wxWebViewEvent>*>(library, "wxEVT_WEBVIEW_NAVIGATING"),
        dataEntry<const char*>(library, "wxWebViewBackendWebKit")};
}

const Engine* engine()
{
    static const Engine opened = openEngine();
    const bool complete =
        opened.isBackendAvailable && opened.create && opened.navigating && opened.webKitBackend;
    return complete ? &opened : nullptr;
}
} // namespace

wxWindow* createWebView(wxWindow* parent, std::function<bool(const std::string& address)> mayStay)
{
    // GTK has no Internet Explorer control: the toolkit's WebKit engine shows pages where it is installed.
    const Engine* web = engine();
    if (web == nullptr || !web->isBackendAvailable(web->webKitBackend))
        return nullptr;
    wxWebView* view = web->create(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  web->webKitBackend, 0, "wxWebView");
    if (view == nullptr)
        return nullptr;
    view->SetWindowStyle(wxBORDER_NONE);
    view->Bind(*web->navigating,
               [mayStay = std::move(mayStay)](wxWebViewEvent& event)
               {
                   if (!mayStay(event.GetURL().utf8_string()))
                       event.Veto();
               });
    return view;
}

void showInWebView(wxWindow* view, const wxString& address)
{
    auto* web = static_cast<wxWebView*>(view);
    if (web->GetCurrentURL() != address)
        web->LoadURL(address);
}
