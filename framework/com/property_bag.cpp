// The container's bag seen as the control's, and a bag kept in memory.

#include "framework/com/property_bag.h"

#include "framework/com/dispatch.h"
#include "framework/com/text.h"
#include "framework/error.h"

#include <new>

namespace vandrel::com {

using vandrel::framework::ErrorNumber;
using vandrel::framework::RuntimeError;

// Translates between the control's property values and the variants a container's bag holds.
// Reading through ReadStoredProperty fetches the entry as stored, converts it, and sends a failed
// conversion to Refuse, which logs it and throws; writing converts first and throws when the bag
// refuses. The in-memory bag stands on the other side of the interface, so it answers with an
// HRESULT and turns an allocation failure in Write into one. Its Read and Write find an entry by
// the same linear scan.
void ComPropertyBag::Refuse(std::u16string_view name, const RuntimeError& error)
{
    // The container's error log hears which entry it was; the status of
    // Load carries only the number.
    if (m_log) {
        EXCEPINFO exception {};
        exception.scode = ControlErrorResult(error.code());
        Bstr description(Utf8ToUtf16(error.what()));
        exception.bstrDescription = description.Get();
        // A view need not end in a NUL, but the C string AddError takes must, so the name is
        // copied.
        std::u16string property(name);
        m_log->AddError(property.c_str(), &exception);
    }
    throw error;
}

PropertyValue ComPropertyBag::ReadProperty(std::string_view name, const PropertyValue& defaultValue)
{
    return ReadStoredProperty(name, defaultValue.type).value_or(defaultValue);
}

std::optional<PropertyValue> ComPropertyBag::ReadStoredProperty(std::string_view name, framework::PropertyType type)
{
    std::u16string wideName = Utf8ToUtf16(name);
    // Asked for as stored: the conversion below is ours, with our errors.
    Variant stored;
    // A failed read and an empty value both count as nothing stored, so ReadProperty falls back to
    // the default without an error.
    if (FAILED(m_bag.Read(wideName.c_str(), &stored, m_log)) || stored.vt == VT_EMPTY)
        return std::nullopt;
    PropertyValue value;
    HRESULT status = FromVariant(stored, type, value);
    if (status == DISP_E_OVERFLOW)
        Refuse(wideName, RuntimeError(ErrorNumber::Overflow, "Overflow: property \"" + std::string(name) + "\" is out of range"));
    if (FAILED(status))
        Refuse(wideName, RuntimeError(ErrorNumber::InvalidPropertyValue, "Invalid property value: property \"" + std::string(name) + "\""));
    return value;
}

void ComPropertyBag::WriteProperty(std::string_view name, const PropertyValue& value, const PropertyValue&)
{
    std::u16string wideName = Utf8ToUtf16(name);
    VARIANT variant = ToVariant(value);
    if (FAILED(m_bag.Write(wideName.c_str(), &variant)))
        throw RuntimeError(ErrorNumber::InvalidPropertyValue, "the container's bag refused property \"" + std::string(name) + "\"");
}

HRESULT MemoryPropertyBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog*)
{
    if (!name || !value)
        return E_POINTER;
    for (const auto& [entryName, stored] : m_entries) {
        if (!NamesEqual(entryName, name))
            continue;
        // On entry *value only names the wanted type; it owns nothing yet.
        VARTYPE wanted = value->vt;
        VARIANT result;
        // Both conversions clear their destination first, so it must start as a valid empty
        // variant. The caller's variant is assigned after success only; a failed conversion leaves
        // it as it was.
        VariantInit(&result);
        HRESULT status = wanted == VT_EMPTY ? VariantCopy(&result, &stored)
                                            : VariantChangeType(&result, &stored, 0, wanted);
        if (FAILED(status))
            return status;
        *value = result;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT MemoryPropertyBag::Write(LPCOLESTR name, VARIANT* value)
{
    if (!name || !value)
        return E_POINTER;
    try {
        Variant copy;
        // Follows a by-reference variant, so the entry does not depend on the caller's storage
        // afterwards. A failure here returns before the list changes, which keeps the old value.
        HRESULT status = VariantCopyInd(&copy, value);
        if (FAILED(status))
            return status;
        for (auto& [entryName, stored] : m_entries) {
            if (NamesEqual(entryName, name)) {
                stored = copy;
                return S_OK;
            }
        }
        m_entries.emplace_back(name, copy);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}
