#pragma once

// Which type tags the runtime accepts in a VARIANT.

#include "framework/com/variant.h"

namespace vandrel::com {

// Scalar, string and reference types; arrays and records are not supported.
constexpr bool IsValidBaseType(VARTYPE type)
{
    return (type <= VT_DECIMAL && type != 15) || (type >= VT_I1 && type <= VT_UINT);
}

constexpr bool IsValidVariantType(VARTYPE vt)
{
    if (vt & VT_ARRAY)
        return false;
    VARTYPE base = vt & static_cast<VARTYPE>(~VT_BYREF);
    if (vt & VT_BYREF)
        return base == VT_VARIANT || (IsValidBaseType(base) && base != VT_EMPTY && base != VT_NULL);
    return IsValidBaseType(base) && base != VT_VARIANT;
}

}
