/*
 * Supplies the vocabulary the interface headers are built on: scalar aliases, reserved member
 * identifiers, call flags and status codes. A status carries its outcome in the sign bit, which is
 * what SUCCEEDED and FAILED test, and the constants and MAKE_HRESULT build values of that form.
 * Everything is constexpr, so it works in constant expressions and needs no initialisation at run
 * time.
 */
#pragma once

// The component model's scalar types and status codes. Their widths are
// fixed, whatever the compiler's data model: LONG and ULONG are 32-bit
// (unlike Linux's long), so binary layouts are the same in every module.

#include <cstdint>

namespace vandrel::com {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using INT = int32_t;
using UINT = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using BOOL = int32_t;  // a C boolean: nonzero true
using ULONG_PTR = uintptr_t;

using HRESULT = int32_t;
using SCODE = int32_t;
using LCID = uint32_t;
using DISPID = int32_t;
using MEMBERID = DISPID;
using HREFTYPE = uint32_t;

using OLECHAR = char16_t;  // strings are UTF-16
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

using VARIANT_BOOL = int16_t;
// All 16 bits set, unlike a BOOL's usual 1. Comparing a VARIANT_BOOL with 1 or true misses it, so
// compare with VARIANT_FALSE instead.
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// A colour: 0x00BBGGRR, or a system colour 0x800000nn.
using OLE_COLOR = uint32_t;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_ENGLISH_US = 0x0409;

// Zero is a real identifier, the default member, so "no such member" has to be tested against -1,
// never against zero.
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

// Separate bits, because a caller may ask for several at once: method or property get is 0x1 | 0x2
// = 0x3.
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

// S_FALSE also counts as success, so a caller that must tell it from S_OK has to compare the value
// itself.
constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
constexpr bool FAILED(HRESULT result) { return result < 0; }

inline constexpr uint32_t SEVERITY_ERROR = 1;
inline constexpr uint32_t FACILITY_ITF = 4;
inline constexpr uint32_t FACILITY_DISPATCH = 2;
inline constexpr uint32_t FACILITY_CONTROL = 0xA;

// Severity takes bit 31, facility bits 16 to 26 and code the low 16; excess bits are dropped.
// Severity 1, facility 4 and code 0x200 give 0x80040200.
constexpr HRESULT MAKE_HRESULT(uint32_t severity, uint32_t facility, uint32_t code)
{
    return static_cast<HRESULT>((severity << 31) | ((facility & 0x7FF) << 16) | (code & 0xFFFF));
}

// The literals exceed INT32_MAX and so are unsigned; the explicit cast keeps the bit pattern and
// makes the value negative: 0x80004005 becomes -2147467259.
constexpr HRESULT StatusFromBits(uint32_t bits) { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = StatusFromBits(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = StatusFromBits(0x80004002);
inline constexpr HRESULT E_POINTER = StatusFromBits(0x80004003);
inline constexpr HRESULT E_FAIL = StatusFromBits(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = StatusFromBits(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = StatusFromBits(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = StatusFromBits(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = StatusFromBits(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = StatusFromBits(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = StatusFromBits(0x80040154);
inline constexpr HRESULT SELFREG_E_TYPELIB = StatusFromBits(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = StatusFromBits(0x80040201);
// Same value as SELFREG_E_TYPELIB. Codes of FACILITY_ITF mean something only together with the
// interface or function that returned them, and one switch cannot have both as case labels.
inline constexpr HRESULT CONNECT_E_NOCONNECTION = StatusFromBits(0x80040200);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = StatusFromBits(0x80040202);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = StatusFromBits(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = StatusFromBits(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = StatusFromBits(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = StatusFromBits(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = StatusFromBits(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = StatusFromBits(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = StatusFromBits(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = StatusFromBits(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = StatusFromBits(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = StatusFromBits(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = StatusFromBits(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = StatusFromBits(0x8002000F);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = StatusFromBits(0x8002802B);

// The status a failing control property returns for its numbered run-time
// error: 0x800A0000 | number.
constexpr HRESULT ControlErrorResult(int32_t number)
{
    return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, static_cast<uint32_t>(number));
}

}
