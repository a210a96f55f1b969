#pragma once

// The self-describing value of automation calls (VARIANT, 24 bytes on 64-bit
// and 16 on 32-bit targets such as WebAssembly: type tag at offset 0, value
// at offset 8), the argument block of IDispatch::Invoke (DISPPARAMS,
// arguments last to first) and the exception record a failing Invoke fills
// (EXCEPINFO). Their layouts are fixed, those of 64-bit and of 32-bit
// Windows: the static_asserts below are part of the contract.

#include "framework/com/types.h"

#include <cstddef>

namespace vandrel::com {

struct IUnknown;
struct IDispatch;

using BSTR = OLECHAR*;  // length-prefixed UTF-16: see runtime.h
using VARTYPE = uint16_t;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_USERDEFINED = 29,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        int64_t llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        char cVal;
        USHORT uiVal;
        ULONG ulVal;
        uint64_t ullVal;
        INT intVal;
        UINT uintVal;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        char* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        INT* pintVal;
        UINT* puintVal;
        void* byref;
        // The widest member (a record: data and its type description).
        void* brecVal[2];
    };
};

using VARIANTARG = VARIANT;

// The size of a pointer decides the layouts below: 8 bytes, else 4.
inline constexpr bool PointersAre64Bit = sizeof(void*) == 8;
static_assert(sizeof(void*) == 8 || sizeof(void*) == 4);

static_assert(sizeof(VARIANT) == (PointersAre64Bit ? 24 : 16));
static_assert(offsetof(VARIANT, vt) == 0);
static_assert(offsetof(VARIANT, lVal) == 8 && offsetof(VARIANT, dblVal) == 8 && offsetof(VARIANT, byref) == 8);

struct DISPPARAMS {
    VARIANTARG* rgvarg;         // arguments, the last one first
    DISPID* rgdispidNamedArgs;  // DISPIDs of the first cNamedArgs entries of rgvarg
    UINT cArgs;
    UINT cNamedArgs;
};

static_assert(PointersAre64Bit
        ? sizeof(DISPPARAMS) == 24 && offsetof(DISPPARAMS, rgdispidNamedArgs) == 8 && offsetof(DISPPARAMS, cArgs) == 16
            && offsetof(DISPPARAMS, cNamedArgs) == 20
        : sizeof(DISPPARAMS) == 16 && offsetof(DISPPARAMS, rgdispidNamedArgs) == 4 && offsetof(DISPPARAMS, cArgs) == 8
            && offsetof(DISPPARAMS, cNamedArgs) == 12);

// A run-time error: either wCode or scode holds its number, never both.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

static_assert(PointersAre64Bit
        ? sizeof(EXCEPINFO) == 64 && offsetof(EXCEPINFO, bstrSource) == 8 && offsetof(EXCEPINFO, bstrDescription) == 16
            && offsetof(EXCEPINFO, dwHelpContext) == 32 && offsetof(EXCEPINFO, pfnDeferredFillIn) == 48
            && offsetof(EXCEPINFO, scode) == 56
        : sizeof(EXCEPINFO) == 32 && offsetof(EXCEPINFO, bstrSource) == 4 && offsetof(EXCEPINFO, bstrDescription) == 8
            && offsetof(EXCEPINFO, dwHelpContext) == 16 && offsetof(EXCEPINFO, pfnDeferredFillIn) == 24
            && offsetof(EXCEPINFO, scode) == 28);

// VARIANTs that refer to a caller's storage (VT_BYREF): what the callee
// assigns through them lands in that storage. They own nothing.
inline VARIANT IntegerReference(SHORT& value)
{
    VARIANT v {};
    v.vt = VT_I2 | VT_BYREF;
    v.piVal = &value;
    return v;
}

inline VARIANT LongReference(LONG& value)
{
    VARIANT v {};
    v.vt = VT_I4 | VT_BYREF;
    v.plVal = &value;
    return v;
}

inline VARIANT SingleReference(float& value)
{
    VARIANT v {};
    v.vt = VT_R4 | VT_BYREF;
    v.pfltVal = &value;
    return v;
}

inline VARIANT BooleanReference(VARIANT_BOOL& value)
{
    VARIANT v {};
    v.vt = VT_BOOL | VT_BYREF;
    v.pboolVal = &value;
    return v;
}

}
