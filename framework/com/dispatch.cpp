// Invoke, GetIDsOfNames and the typed accessors over a property table, and
// the conversions between property values and VARIANTs.

#include "framework/com/dispatch.h"

#include "framework/com/runtime.h"
#include "framework/com/text.h"
#include "framework/error.h"

#include <new>
#include <stdexcept>

namespace vandrel::com {

using vandrel::framework::RuntimeError;

namespace {

// Maps a capital to its small letter by adding 0x20: 0x41 becomes 0x61 and 0xC9 becomes 0xE9.
// Other characters come back unchanged, so names that differ only in the case of Greek letters,
// for instance, stay different.
char16_t FoldCase(char16_t c)
{
    // 0xD7 is the multiplication sign, which sits among the capitals; folding it would make it
    // equal to the division sign at 0xF7.
    bool latin1Capital = c >= 0xC0 && c <= 0xDE && c != 0xD7;
    if ((c >= u'A' && c <= u'Z') || latin1Capital)
        return static_cast<char16_t>(c + 0x20);
    return c;
}

std::u16string_view NullTerminated(LPCOLESTR text)
{
    // Building a view from a null pointer is undefined, so a null name becomes an empty one, which
    // IndexOfName then looks up like any other.
    return text ? std::u16string_view(text) : std::u16string_view();
}

// The value as the property's own type; a get function that answered with
// another type is coerced like an argument.
HRESULT Coerce(const PropertyValue& value, PropertyType type, PropertyValue& result)
{
    if (value.type == type) {
        result = value;
        return S_OK;
    }
    // This is the conversion Invoke's arguments go through, with the same limits: a Single of
    // 40000 for an Integer property fails with DISP_E_OVERFLOW, since VT_I2 ends at 32767.
    return FromVariant(ToVariant(value), type, result);
}

// Turns what a get or put function threw into the call's status. With no
// EXCEPINFO to fill, a run-time error is returned as its own status.
HRESULT Failure(std::u16string_view source, EXCEPINFO* exception)
{
    try {
        // Rethrows the exception being handled, so that one set of handlers serves Invoke, Get and
        // Put. Call this only from inside a catch block: with no exception active, the bare throw
        // ends in std::terminate.
        throw;
    } catch (const RuntimeError& error) {
        HRESULT code = ControlErrorResult(error.code());
        if (!exception)
            return code;
        *exception = {};
        exception->scode = code;
        // Detach gives the strings up to the EXCEPINFO, so the temporaries do not free them; under
        // the rules of IDispatch::Invoke the caller does.
        exception->bstrSource = Bstr(source).Detach();
        exception->bstrDescription = Bstr(Utf8ToUtf16(error.what())).Detach();
        return DISP_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}

ValueType ValueTypeOf(PropertyType type)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when PropertyType grows. DispatchType follows the same pattern, and the two must be
    // extended together.
    switch (type) {
    case PropertyType::Integer: return ValueType::Integer;
    case PropertyType::Single: return ValueType::Single;
    case PropertyType::Boolean: return ValueType::Boolean;
    case PropertyType::Color: return ValueType::Color;
    }
    return ValueType::Variant;
}

VARTYPE DispatchType(PropertyType type)
{
    switch (type) {
    case PropertyType::Integer: return VT_I2;
    case PropertyType::Single: return VT_R4;
    case PropertyType::Boolean: return VT_BOOL;
    case PropertyType::Color: return VT_I4;
    }
    return VT_EMPTY;
}

VARIANT ToVariant(const PropertyValue& value)
{
    VARIANT result {};
    result.vt = DispatchType(value.type);
    switch (value.type) {
    case PropertyType::Integer: result.iVal = value.integer; break;
    case PropertyType::Single: result.fltVal = value.single; break;
    case PropertyType::Boolean: result.boolVal = value.boolean; break;
    // LONG is signed, so the colour 0x80000005 travels as -2147483643; the bits are the same, and
    // FromVariant casts them back.
    case PropertyType::Color: result.lVal = static_cast<LONG>(value.color); break;
    }
    return result;
}

HRESULT FromVariant(const VARIANT& argument, PropertyType type, PropertyValue& result)
{
    VARIANT converted;
    // VariantChangeType clears what its destination held, so the destination must be a valid
    // VARIANT first. Nothing is cleared afterwards, because the numeric and Boolean types asked
    // for own no memory.
    VariantInit(&converted);
    HRESULT status = VariantChangeType(&converted, &argument, 0, DispatchType(type));
    // A colour with its top bit set may arrive as a positive number: 0x80000005 as 2147483653 is
    // above the VT_I4 limit of 2147483647 and overflows, but fits VT_UI4 on the second try. The
    // same colour sent as a negative VT_I4 passes the first conversion. A value above 4294967295
    // fails both, and the second status is returned.
    if (type == PropertyType::Color && status == DISP_E_OVERFLOW) {
        status = VariantChangeType(&converted, &argument, 0, VT_UI4);
        if (SUCCEEDED(status)) {
            result = PropertyValue::OfColor(converted.ulVal);
            return S_OK;
        }
    }
    if (FAILED(status))
        return status;
    switch (type) {
    case PropertyType::Integer: result = PropertyValue::OfInteger(converted.iVal); break;
    case PropertyType::Single: result = PropertyValue::OfSingle(converted.fltVal); break;
    case PropertyType::Boolean: result = PropertyValue::OfBoolean(converted.boolVal); break;
    case PropertyType::Color: result = PropertyValue::OfColor(static_cast<OLE_COLOR>(converted.lVal)); break;
    }
    return S_OK;
}

PropertyInfo DescribeEntry(std::string_view name, DISPID dispid, PropertyType type, std::string_view help,
    bool readable, bool writable)
{
    return { Utf8ToUtf16(name), dispid, type, Utf8ToUtf16(help), readable, writable };
}

bool NamesEqual(std::u16string_view a, std::u16string_view b)
{
    // Folding maps one character to one character, so names of different length can never match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

DispatchTable::DispatchTable(std::vector<PropertyInfo> infos, std::u16string errorSource)
    : m_infos(std::move(infos))
    , m_errorSource(std::move(errorSource))
{
    for (size_t i = 0; i < m_infos.size(); ++i) {
        // Stopping j before i compares each pair once and no entry with itself. With duplicates
        // ruled out here, the first match that IndexOf and IndexOfName return is the only one.
        for (size_t j = 0; j < i; ++j) {
            if (m_infos[j].dispid == m_infos[i].dispid || NamesEqual(m_infos[j].name, m_infos[i].name))
                throw std::logic_error("two properties with one name or DISPID");
        }
    }
}

// The index is also the position in the property table the infos were described from, which is why
// Invoke, Get and Put can hand it straight to PropertyAccess.
std::optional<size_t> DispatchTable::IndexOf(DISPID dispid) const
{
    for (size_t i = 0; i < m_infos.size(); ++i) {
        if (m_infos[i].dispid == dispid)
            return i;
    }
    return std::nullopt;
}

std::optional<size_t> DispatchTable::IndexOfName(std::u16string_view name) const
{
    for (size_t i = 0; i < m_infos.size(); ++i) {
        if (NamesEqual(m_infos[i].name, name))
            return i;
    }
    return std::nullopt;
}

HRESULT DispatchTable::GetIDsOfNames(const IID& iid, LPOLESTR* names, UINT count, DISPID* ids) const
{
    if (!(iid == IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    if (count == 0)
        return S_OK;
    if (!names || !ids)
        return E_POINTER;
    // Only names[0] is a member name; the rest would name its arguments. With a known property and
    // count 2, ids[0] still receives its DISPID although the call returns DISP_E_UNKNOWNNAME.
    auto index = IndexOfName(NullTerminated(names[0]));
    ids[0] = index ? m_infos[*index].dispid : DISPID_UNKNOWN;
    // Properties take no named arguments: every further name is unknown.
    for (UINT i = 1; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    return index && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT DispatchTable::Invoke(PropertyAccess& access, DISPID member, const IID& iid, WORD flags,
    DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception, UINT* argumentError) const
{
    if (!(iid == IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    if (!parameters)
        return E_POINTER;
    // Checks the counts against their arrays before anything is read through them; the put branch
    // below relies on this when it indexes both arrays.
    if ((parameters->cArgs > 0 && !parameters->rgvarg) || parameters->cNamedArgs > parameters->cArgs
        || (parameters->cNamedArgs > 0 && !parameters->rgdispidNamedArgs))
        return E_INVALIDARG;
    auto index = IndexOf(member);
    if (!index)
        return DISP_E_MEMBERNOTFOUND;
    const PropertyInfo& info = m_infos[*index];

    bool put = flags & DISPATCH_PROPERTYPUT;
    bool get = flags & DISPATCH_PROPERTYGET;
    if (put && get)
        return E_INVALIDARG;

    if (put) {
        // PropertyDispatch describes an entry without a put function as not writable, so this test
        // also keeps a null function pointer from being called. The readable test does the same
        // for get.
        if (!info.writable)
            return DISP_E_MEMBERNOTFOUND;
        if (parameters->cArgs != 1)
            return DISP_E_BADPARAMCOUNT;
        if (parameters->cNamedArgs == 0)
            return DISP_E_PARAMNOTOPTIONAL;
        // Automation passes a put's new value as an argument named DISPID_PROPERTYPUT. Element 0
        // exists: cArgs is 1 here, and cNamedArgs is neither 0 nor above cArgs.
        if (parameters->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
            if (argumentError)
                *argumentError = 0;
            return DISP_E_PARAMNOTFOUND;
        }
        PropertyValue value;
        HRESULT status = FromVariant(parameters->rgvarg[0], info.type, value);
        if (FAILED(status)) {
            // Reports which argument failed to convert; a put has just the one, at index 0.
            if (argumentError)
                *argumentError = 0;
            return status;
        }
        try {
            access.Put(*index, value);
        } catch (...) {
            return Failure(m_errorSource, exception);
        }
        // A put has no value to return, so a result the caller passed anyway is left as VT_EMPTY.
        if (result)
            VariantInit(result);
        return S_OK;
    }

    // A property read as a method (DISPATCH_METHOD alone) is not a member;
    // clients that cannot tell send both bits.
    if (!get || !info.readable)
        return DISP_E_MEMBERNOTFOUND;
    if (parameters->cArgs != 0)
        return DISP_E_BADPARAMCOUNT;
    if (!result)
        return E_POINTER;
    PropertyValue value;
    try {
        value = access.Get(*index);
    } catch (...) {
        return Failure(m_errorSource, exception);
    }
    PropertyValue typed;
    // The caller's result is written only once the coercion has succeeded, so a failing get leaves
    // it as it was.
    HRESULT status = Coerce(value, info.type, typed);
    if (FAILED(status))
        return status;
    *result = ToVariant(typed);
    return S_OK;
}

HRESULT DispatchTable::Get(PropertyAccess& access, DISPID member, PropertyValue& result) const
{
    auto index = IndexOf(member);
    if (!index || !m_infos[*index].readable)
        return DISP_E_MEMBERNOTFOUND;
    PropertyValue value;
    try {
        value = access.Get(*index);
    } catch (...) {
        // An accessor has no EXCEPINFO, so passing null makes Failure return the run-time error's
        // own status instead of DISP_E_EXCEPTION.
        return Failure(m_errorSource, nullptr);
    }
    return Coerce(value, m_infos[*index].type, result);
}

HRESULT DispatchTable::Put(PropertyAccess& access, DISPID member, const PropertyValue& value) const
{
    auto index = IndexOf(member);
    if (!index || !m_infos[*index].writable)
        return DISP_E_MEMBERNOTFOUND;
    try {
        // Unlike Invoke, this does not coerce: the value must already have the property's type,
        // which PropertyDispatch::Put ensures with Wrap before calling.
        access.Put(*index, value);
    } catch (...) {
        return Failure(m_errorSource, nullptr);
    }
    return S_OK;
}

}
