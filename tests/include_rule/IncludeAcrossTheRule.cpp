// The decode engine's header, which the settings model does not link: the build must refuse it.
#include "Manager.h"
