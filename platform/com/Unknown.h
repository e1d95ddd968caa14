#pragma once
// The reference-counted base of every COM-style interface. Method order is the Windows slot order,
// since the RAW SDK stand-in calls engine-made objects through their vtables.
#include "com/Guid.h"
#include "com/hresult.h"

using ULONG = uint32_t;

constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown
{
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Objects die through Release only, never through delete on an interface pointer.
    ~IUnknown() = default;
};
