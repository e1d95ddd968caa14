#pragma once
// Reference counting and QueryInterface for the stand-in's objects. Derived lists the interfaces it
// implements and answers findInterface(iid); one AddRef/Release serves every interface base.
#include "com/Unknown.h"

#include <atomic>

namespace corvanta::braw
{
template <typename Derived, typename... Interfaces> class ComObject : public Interfaces...
{
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
        {
            return E_POINTER;
        }
        *object = static_cast<Derived*>(this)->findInterface(iid);
        if (*object == nullptr)
        {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    ULONG AddRef() override { return m_references.fetch_add(1, std::memory_order_relaxed) + 1; }

    ULONG Release() override
    {
        const ULONG left = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
        {
            delete static_cast<Derived*>(this);
        }
        return left;
    }

private:
    std::atomic<ULONG> m_references{1};
};
} // namespace corvanta::braw
