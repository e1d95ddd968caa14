#pragma once
// A plug-in that shows windows may be unloaded by its host while the process goes on, and a host that scans
// its plug-in folders loads each plug-in, reads its registration and unloads it before any other call.

// Keeps the window toolkit and everything it loaded for the life of the process. Once a window was shown, the
// toolkit's types are registered with the system's object library, which stays loaded; unloading the toolkit
// with the plug-in would leave that registry pointing into freed code. Each plug-in calls it as it loads, so
// no order of loads, calls and unloads can take the toolkit away. The web engine is not among these
// libraries: it is opened, and kept, only when a window first shows a web page (WebEngine.h).
void keepWindowToolkitLoaded();
