// The settings model's own headers and those of the records it links.
#include "EffectManager.h"
#include "SharedPrefs.h"
