// Compiled as a source of one library's own folder would be, with that folder searched first for quoted
// includes: CORVANTA_PROBE_HEADER must be found only when the library may include it.
#include CORVANTA_PROBE_HEADER
