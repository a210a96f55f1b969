// VARIANT lifetime for the shared runtime: initializing, clearing and
// copying, which decide who owns a value's string or reference.

#include "framework/com/interfaces.h"
#include "framework/com/runtime.h"
#include "framework/com/runtime/variant_types.h"

namespace vandrel::com {

namespace {

// Copies what `source` owns into `destination`, which holds a bitwise copy
// of it: a new string, one more reference.
HRESULT TakeOwnedCopy(VARIANT& destination)
{
    // The tag is matched whole, so a VT_BYREF variant takes the default case and stays a borrowed
    // pointer, as plain scalars stay plain bits.
    switch (destination.vt) {
    case VT_BSTR:
        if (destination.bstrVal) {
            // The length is passed explicitly, so characters after an embedded null are copied
            // too. A null string is left null.
            BSTR copy = SysAllocStringLen(destination.bstrVal, SysStringLen(destination.bstrVal));
            if (!copy) {
                // The bits still point at the source's string here. Marking the variant empty
                // keeps a later VariantClear from freeing a string it does not own.
                destination.vt = VT_EMPTY;
                return E_OUTOFMEMORY;
            }
            destination.bstrVal = copy;
        }
        return S_OK;
    case VT_UNKNOWN:
        if (destination.punkVal)
            destination.punkVal->AddRef();
        return S_OK;
    case VT_DISPATCH:
        if (destination.pdispVal)
            destination.pdispVal->AddRef();
        return S_OK;
    default:
        return S_OK;
    }
}

// The value a VT_BYREF variant refers to, as a bitwise (not yet owned) copy.
HRESULT Dereference(const VARIANT& source, VARIANT& value)
{
    // The union's pointer members overlap, so this one null test covers whichever typed pointer is
    // read below.
    if (!source.byref)
        return E_INVALIDARG;
    VARTYPE type = source.vt & VT_TYPEMASK;
    if (type == VT_VARIANT) {
        const VARIANT& inner = *source.pvarVal;
        // A reference to a variant that is itself a VT_VARIANT reference is refused. That limits
        // the recursion below to one further level and rules out endless loops through variants
        // that point at themselves.
        if (inner.vt == (VT_VARIANT | VT_BYREF) || !IsValidVariantType(inner.vt))
            return E_INVALIDARG;
        // For example, a VT_VARIANT reference to a VT_I4 reference ends with the integer itself in
        // `value`.
        if (inner.vt & VT_BYREF)
            return Dereference(inner, value);
        value = inner;
        return S_OK;
    }
    value = {};
    value.vt = type;
    switch (type) {
    case VT_I1: value.cVal = *source.pcVal; break;
    case VT_UI1: value.bVal = *source.pbVal; break;
    case VT_I2: value.iVal = *source.piVal; break;
    case VT_UI2: value.uiVal = *source.puiVal; break;
    case VT_BOOL: value.boolVal = *source.pboolVal; break;
    case VT_I4: value.lVal = *source.plVal; break;
    case VT_UI4: value.ulVal = *source.pulVal; break;
    case VT_INT: value.intVal = *source.pintVal; break;
    case VT_UINT: value.uintVal = *source.puintVal; break;
    case VT_ERROR: value.scode = *source.pscode; break;
    case VT_R4: value.fltVal = *source.pfltVal; break;
    case VT_R8:
    case VT_DATE: value.dblVal = *source.pdblVal; break;
    case VT_I8:
    case VT_UI8:
    // These three types are all 64 bits wide, so one copy through llVal moves the bits whatever
    // their meaning.
    case VT_CY: value.llVal = *static_cast<const int64_t*>(source.byref); break;
    case VT_BSTR: value.bstrVal = *source.pbstrVal; break;
    case VT_UNKNOWN: value.punkVal = *source.ppunkVal; break;
    case VT_DISPATCH: value.pdispVal = *source.ppdispVal; break;
    default: return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

}

extern "C" {

void VariantInit(VARIANT* value) noexcept
{
    // The payload is left as it was; with the tag VT_EMPTY, VariantClear does not look at it.
    if (value) {
        value->vt = VT_EMPTY;
        value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
    }
}

HRESULT VariantClear(VARIANT* value) noexcept
{
    if (!value)
        return E_INVALIDARG;
    // An unknown tag gives no way to tell what the payload owns, so the variant is returned
    // untouched.
    if (!IsValidVariantType(value->vt))
        return DISP_E_BADVARTYPE;
    // VT_BYREF tags match none of these cases: the string or object behind the reference belongs
    // to someone else and is not released.
    switch (value->vt) {
    case VT_BSTR:
        SysFreeString(value->bstrVal);
        break;
    case VT_UNKNOWN:
        if (value->punkVal)
            value->punkVal->Release();
        break;
    case VT_DISPATCH:
        if (value->pdispVal)
            value->pdispVal->Release();
        break;
    default:
        break;
    }
    value->vt = VT_EMPTY;
    return S_OK;
}

HRESULT VariantCopy(VARIANT* destination, const VARIANT* source) noexcept
{
    if (!destination || !source)
        return E_INVALIDARG;
    // Without this test the clear below would free the very string or reference that is about to
    // be copied.
    if (destination == source)
        return S_OK;
    // The source is checked before the destination is cleared, so a bad source leaves the
    // destination's old value in place.
    if (!IsValidVariantType(source->vt))
        return DISP_E_BADVARTYPE;
    HRESULT cleared = VariantClear(destination);
    if (FAILED(cleared))
        return cleared;
    *destination = *source;
    // Until this call both variants name the same string or object. If the string cannot be
    // allocated, the destination ends up empty.
    return TakeOwnedCopy(*destination);
}

HRESULT VariantCopyInd(VARIANT* destination, const VARIANT* source) noexcept
{
    if (!destination || !source)
        return E_INVALIDARG;
    if (!IsValidVariantType(source->vt))
        return DISP_E_BADVARTYPE;
    if (!(source->vt & VT_BYREF))
        return VariantCopy(destination, source);
    VARIANT value;
    HRESULT result = Dereference(*source, value);
    if (FAILED(result))
        return result;
    // The source may be the destination: take ownership before clearing it.
    result = TakeOwnedCopy(value);
    if (FAILED(result))
        return result;
    // When both are the same variant it holds a VT_BYREF tag, owns nothing and can simply be
    // overwritten.
    if (destination != source) {
        result = VariantClear(destination);
        if (FAILED(result)) {
            // The destination could not be cleared, so the copy already owned by `value` has to be
            // given back here.
            VariantClear(&value);
            return result;
        }
    }
    *destination = value;
    // The bitwise assignment hands ownership over; `value` must not be cleared after it.
    return S_OK;
}
}

}
