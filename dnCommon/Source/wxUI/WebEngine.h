#pragma once
// The toolkit's web view library is opened the first time a window shows a web page, not with the module. Its
// engine starts threads as soon as it loads, and a host loads every plug-in of its folders at start-up only
// to read its registration and unload it again: linked in, the engine would start with each of them, and an
// unload would leave its threads running in unmapped code. Only this file knows the web view's types.
#include <functional>
#include <string>

class wxString;
class wxWindow;

// A web view in `parent` with nothing loaded, or null when the engine is missing or not of the release this
// was built against. The first call opens the engine, which then stays for the life of the process (its
// threads never end). `mayStay` hears each address the view is about to open and answers whether it may.
wxWindow* createWebView(wxWindow* parent, std::function<bool(const std::string& address)> mayStay);

// Opens `address` in a view `createWebView` made, unless the view shows it already.
void showInWebView(wxWindow* view, const wxString& address);
