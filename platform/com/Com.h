#pragma once
// The whole COM shim in one include.
#include "com/Bstr.h"
#include "com/ComPtr.h"
#include "com/Guid.h"
#include "com/Unknown.h"
#include "com/Variant.h"
#include "com/hresult.h"
