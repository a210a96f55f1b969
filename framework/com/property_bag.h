#pragma once

// Property bags across the component boundary. A control reads and writes
// its saved settings through framework::PropertyBag; a container hands it
// an IPropertyBag in IPersistPropertyBag::Load and Save. ComPropertyBag
// lets the control use the container's bag; MemoryPropertyBag is a plain
// IPropertyBag a container can keep and hand over.

#include "framework/com/object.h"
#include "framework/com/runtime.h"
#include "framework/error.h"
#include "framework/property_bag.h"

#include <string>
#include <utility>
#include <vector>

namespace vandrel::com {

using vandrel::framework::PropertyValue;

class ComPropertyBag final : public framework::PropertyBag {
public:
    explicit ComPropertyBag(IPropertyBag& bag, IErrorLog* log = nullptr)
        : m_bag(bag)
        , m_log(log)
    {
    }

    // The stored value converted to the default's type; the default when the
    // bag holds nothing under the name (or cannot read it). A value that
    // cannot be converted raises the invalid-property-value error, one out
    // of range the overflow error; either goes to the error log first, with
    // the property's name and a description that names it.
    PropertyValue ReadProperty(std::string_view name, const PropertyValue& defaultValue) override;
    std::optional<PropertyValue> ReadStoredProperty(std::string_view name, framework::PropertyType type) override;

    // Always writes: leaving out defaults is the container's choice, and a
    // bag the container reuses would otherwise keep a stale value. A bag that
    // refuses raises the invalid-property-value error.
    void WriteProperty(std::string_view name, const PropertyValue& value, const PropertyValue& defaultValue) override;

private:
    [[noreturn]] void Refuse(std::u16string_view name, const framework::RuntimeError&);

    IPropertyBag& m_bag;
    IErrorLog* m_log;
};

// Names compare without case; values are kept as written (references
// followed) and converted on reading to the type the reader asks for.
class MemoryPropertyBag final : public Object<IPropertyBag> {
public:
    // E_INVALIDARG for a name the bag does not hold.
    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
    HRESULT Write(LPCOLESTR name, VARIANT* value) override;

    const std::vector<std::pair<std::u16string, Variant>>& Entries() const { return m_entries; }

private:
    std::vector<std::pair<std::u16string, Variant>> m_entries;
};

}
