#pragma once
// A plug-in that shows windows may be unloaded by its host while the process goes on.

// Keeps the window toolkit and everything it loaded (the web engine among them) for the life of the
// process. The toolkit registers its types with the system's object library, which stays loaded, and the
// web engine starts threads of its own at load time; unloading either with the plug-in would leave those
// registries and threads pointing into freed code.
void keepWindowToolkitLoaded();
