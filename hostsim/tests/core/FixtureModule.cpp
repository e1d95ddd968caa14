// A module with what the loader's checks look for: a PiPL section, a second export beyond its entry, and a
// function-local static in an inline function, which g++ exports as a STB_GNU_UNIQUE symbol.
#include "host/common/basic_suite.h"

#include <cstdint>

__attribute__((section(".pipl"), used)) const unsigned char kFixturePipl[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};

inline int& sharedCounter()
{
    static int counter = 0;
    return counter;
}

extern "C" int32_t fixture_entry()
{
    return ++sharedCounter();
}

// Acquires a suite on the module's own behalf, so the host sees this module as the caller.
extern "C" int32_t fixture_acquire(const SPBasicSuite* basic, const char* name, int32_t version)
{
    const void* suite = nullptr;
    return basic->AcquireSuite(name, version, &suite);
}

extern "C" int32_t fixture_release(const SPBasicSuite* basic, const char* name, int32_t version)
{
    return basic->ReleaseSuite(name, version);
}
