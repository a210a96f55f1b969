#pragma once

// The string and VARIANT functions of the shared runtime library
// (libvandrel_runtime.so), which every module of a process uses so that a
// string or value allocated in one module can be freed in another, plus two
// small owners for C++ callers.
//
// A BSTR points at the first UTF-16 unit of a string that is preceded by its
// length in bytes (a 32-bit prefix) and followed by a NUL; it may hold NULs
// itself. A null BSTR is an empty string.

#include "framework/com/export.h"
#include "framework/com/variant.h"

#include <limits>
#include <string_view>
#include <utility>

namespace vandrel::com {

extern "C" {

// Null for a null argument or when out of memory.
VANDREL_EXPORT BSTR SysAllocString(const OLECHAR* text) noexcept;
// `length` units copied from `text`, or zeros when `text` is null.
VANDREL_EXPORT BSTR SysAllocStringLen(const OLECHAR* text, UINT length) noexcept;
VANDREL_EXPORT void SysFreeString(BSTR text) noexcept;
VANDREL_EXPORT UINT SysStringLen(BSTR text) noexcept;
VANDREL_EXPORT UINT SysStringByteLen(BSTR text) noexcept;

VANDREL_EXPORT void VariantInit(VARIANT* value) noexcept;
// Frees what the value owns (a string, a reference) and leaves it VT_EMPTY.
VANDREL_EXPORT HRESULT VariantClear(VARIANT* value) noexcept;
// Clears `destination`, then copies deeply: strings duplicated, references
// added; a VT_BYREF value is copied as the reference.
VANDREL_EXPORT HRESULT VariantCopy(VARIANT* destination, const VARIANT* source) noexcept;
// As VariantCopy, but a VT_BYREF source is copied as the value it refers to.
VANDREL_EXPORT HRESULT VariantCopyInd(VARIANT* destination, const VARIANT* source) noexcept;
// Converts `source` (dereferenced if VT_BYREF) to `type`; `destination` may
// be `source`. On failure `destination` is unchanged: DISP_E_OVERFLOW for a
// value outside the target's range (NaN to an integer too),
// DISP_E_TYPEMISMATCH for text that is not a number or an impossible pair,
// DISP_E_BADVARTYPE for an unknown type. Numbers round half to even.
VANDREL_EXPORT HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, USHORT flags, VARTYPE type) noexcept;
// The locale is ignored: text is read and written with '.' as the decimal
// point, as in the locale 0x409.
VANDREL_EXPORT HRESULT VariantChangeTypeEx(VARIANT* destination, const VARIANT* source, LCID locale, USHORT flags,
    VARTYPE type) noexcept;
}

inline std::u16string_view BstrView(BSTR text)
{
    return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

// Owns one BSTR.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::u16string_view text)
        : m_text(text.size() <= std::numeric_limits<UINT>::max() / 2
                ? SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))
                : nullptr)
    {
    }
    Bstr(Bstr&& other) noexcept
        : m_text(std::exchange(other.m_text, nullptr))
    {
    }
    Bstr& operator=(Bstr&& other) noexcept
    {
        std::swap(m_text, other.m_text);
        return *this;
    }
    ~Bstr() { SysFreeString(m_text); }

    static Bstr Adopt(BSTR text)
    {
        Bstr owner;
        owner.m_text = text;
        return owner;
    }

    BSTR Get() const { return m_text; }
    // For out-parameters: frees the current string first.
    BSTR* Put()
    {
        SysFreeString(std::exchange(m_text, nullptr));
        return &m_text;
    }
    BSTR Detach() { return std::exchange(m_text, nullptr); }
    std::u16string_view View() const { return BstrView(m_text); }

private:
    BSTR m_text = nullptr;
};

// A VARIANT that clears itself.
class Variant : public VARIANT {
public:
    Variant() { VariantInit(this); }
    Variant(const Variant& other)
    {
        VariantInit(this);
        VariantCopy(this, &other);
    }
    Variant& operator=(const Variant& other)
    {
        if (this != &other)
            VariantCopy(this, &other);
        return *this;
    }
    ~Variant() { VariantClear(this); }

    static Variant Integer(SHORT value)
    {
        Variant v;
        v.vt = VT_I2;
        v.iVal = value;
        return v;
    }
    static Variant Long(LONG value)
    {
        Variant v;
        v.vt = VT_I4;
        v.lVal = value;
        return v;
    }
    static Variant Single(float value)
    {
        Variant v;
        v.vt = VT_R4;
        v.fltVal = value;
        return v;
    }
    static Variant Double(double value)
    {
        Variant v;
        v.vt = VT_R8;
        v.dblVal = value;
        return v;
    }
    static Variant Boolean(bool value)
    {
        Variant v;
        v.vt = VT_BOOL;
        v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        return v;
    }
    static Variant String(std::u16string_view text)
    {
        Variant v;
        v.vt = VT_BSTR;
        v.bstrVal = Bstr(text).Detach();
        return v;
    }
};

}
