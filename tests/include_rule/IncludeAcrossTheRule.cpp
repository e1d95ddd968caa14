// The decode engine's header, which the settings model does not link: the build must refuse it, although the
// header sits beside the records' headers that the settings model may include.
#include "Manager.h"
