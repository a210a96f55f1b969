#pragma once

// Automation over a class's property table (framework/property_registry.h):
// IDispatch::Invoke, GetIDsOfNames and the dual-interface accessors, all
// read from the one table that persistence and the hosts read too.
//
// Get and put functions may throw framework::RuntimeError: Invoke reports it
// as DISP_E_EXCEPTION with the error's number (scode 0x800A0000 | number)
// and description in EXCEPINFO; an accessor returns 0x800A0000 | number.
// A colour (OLE_COLOR) travels through Invoke as VT_I4 with the colour's
// bits, which every automation client reads; a put takes any value that
// fits 32 bits signed or unsigned.

#include "framework/com/interfaces.h"
#include "framework/property_registry.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::com {

using vandrel::framework::PropertyTable;
using vandrel::framework::PropertyType;
using vandrel::framework::PropertyValue;

// The types members of our interfaces use, in the type library and IDL.
enum class ValueType : uint8_t {
    Void,
    HResult,
    Integer,
    Long,
    Single,
    Double,
    Boolean,
    Color,
    String,
    Variant
};

ValueType ValueTypeOf(PropertyType);
// The VARIANT type a property of this type travels as through Invoke.
VARTYPE DispatchType(PropertyType);

// `value` as a VARIANT of DispatchType(value.type). Owns nothing.
VARIANT ToVariant(const PropertyValue& value);
// Coerces an argument (VT_BYREF dereferenced) to `type`, with the errors of
// VariantChangeType.
HRESULT FromVariant(const VARIANT& argument, PropertyType type, PropertyValue& result);

// A property as automation and the type library describe it.
struct PropertyInfo {
    std::u16string name;
    DISPID dispid;
    PropertyType type;
    std::u16string help = {};
    bool readable = true;
    bool writable = true;
};

// A table entry as automation describes it: names and help strings are
// UTF-8 in the table and UTF-16 here.
PropertyInfo DescribeEntry(std::string_view name, DISPID, PropertyType, std::string_view help, bool readable,
    bool writable);

// Reaches one object's properties by their index in the table.
class PropertyAccess {
public:
    virtual PropertyValue Get(size_t index) = 0;
    // `value` is of the property's own type.
    virtual void Put(size_t index, const PropertyValue& value) = 0;

protected:
    ~PropertyAccess() = default;
};

// What Invoke needs of a table, without its functions.
class DispatchTable {
public:
    // Rejects (std::logic_error) two properties with one name (compared
    // without case) or one DISPID: a table is fixed when it is built.
    DispatchTable(std::vector<PropertyInfo>, std::u16string errorSource);

    std::span<const PropertyInfo> Infos() const { return m_infos; }
    std::optional<size_t> IndexOf(DISPID) const;
    std::optional<size_t> IndexOfName(std::u16string_view) const;

    HRESULT GetIDsOfNames(const IID& iid, LPOLESTR* names, UINT count, DISPID* ids) const;
    HRESULT Invoke(PropertyAccess&, DISPID, const IID& iid, WORD flags, DISPPARAMS*, VARIANT* result,
        EXCEPINFO*, UINT* argumentError) const;
    // For dual-interface accessors: the value, of the property's own type.
    HRESULT Get(PropertyAccess&, DISPID, PropertyValue& result) const;
    HRESULT Put(PropertyAccess&, DISPID, const PropertyValue& value) const;

private:
    std::vector<PropertyInfo> m_infos;
    std::u16string m_errorSource;
};

// Names as GetIDsOfNames compares them: without case (ASCII and Latin-1).
bool NamesEqual(std::u16string_view, std::u16string_view);

// Automation for the objects of class Target over `table`, which must
// outlive it (tables are static). `errorSource` names the component in
// EXCEPINFO, e.g. the library name.
template<typename Target>
class PropertyDispatch {
public:
    PropertyDispatch(PropertyTable<Target> table, std::u16string errorSource)
        : m_entries(table)
        , m_table(Describe(table), std::move(errorSource))
    {
    }

    std::span<const PropertyInfo> Infos() const { return m_table.Infos(); }
    const DispatchTable& Table() const { return m_table; }

    HRESULT GetIDsOfNames(const IID& iid, LPOLESTR* names, UINT count, DISPID* ids) const
    {
        return m_table.GetIDsOfNames(iid, names, count, ids);
    }

    HRESULT Invoke(Target& target, DISPID member, const IID& iid, WORD flags, DISPPARAMS* parameters,
        VARIANT* result, EXCEPINFO* exception, UINT* argumentError) const
    {
        Access access(m_entries, target);
        return m_table.Invoke(access, member, iid, flags, parameters, result, exception, argumentError);
    }

    // Dual-interface get accessor: SHORT for Integer and Boolean properties,
    // float for Single, OLE_COLOR for Color.
    template<typename Value>
    HRESULT Get(Target& target, DISPID member, Value* result) const
    {
        if (!result)
            return E_POINTER;
        Access access(m_entries, target);
        PropertyValue value;
        HRESULT status = m_table.Get(access, member, value);
        if (FAILED(status))
            return status;
        return Extract(value, *result);
    }

    // Dual-interface put accessor, with the types of Get.
    template<typename Value>
    HRESULT Put(Target& target, DISPID member, Value value) const
    {
        auto index = m_table.IndexOf(member);
        if (!index)
            return DISP_E_MEMBERNOTFOUND;
        PropertyValue typed;
        if (!Wrap(value, m_entries[*index].type, typed))
            return E_UNEXPECTED;
        Access access(m_entries, target);
        return m_table.Put(access, member, typed);
    }

private:
    class Access final : public PropertyAccess {
    public:
        Access(PropertyTable<Target> entries, Target& target)
            : m_entries(entries)
            , m_target(target)
        {
        }
        PropertyValue Get(size_t index) override { return m_entries[index].get(m_target); }
        void Put(size_t index, const PropertyValue& value) override { m_entries[index].put(m_target, value); }

    private:
        PropertyTable<Target> m_entries;
        Target& m_target;
    };

    static std::vector<PropertyInfo> Describe(PropertyTable<Target> table)
    {
        std::vector<PropertyInfo> infos;
        for (const auto& entry : table)
            infos.push_back(DescribeEntry(entry.name, entry.dispid, entry.type, entry.helpString,
                entry.get != nullptr, entry.put != nullptr));
        return infos;
    }

    static HRESULT Extract(const PropertyValue& value, SHORT& result)
    {
        if (value.type == PropertyType::Integer)
            result = value.integer;
        else if (value.type == PropertyType::Boolean)
            result = value.boolean;
        else
            return E_UNEXPECTED;
        return S_OK;
    }
    static HRESULT Extract(const PropertyValue& value, float& result)
    {
        if (value.type != PropertyType::Single)
            return E_UNEXPECTED;
        result = value.single;
        return S_OK;
    }
    static HRESULT Extract(const PropertyValue& value, OLE_COLOR& result)
    {
        if (value.type != PropertyType::Color)
            return E_UNEXPECTED;
        result = value.color;
        return S_OK;
    }

    static bool Wrap(SHORT value, PropertyType type, PropertyValue& result)
    {
        if (type == PropertyType::Integer)
            result = PropertyValue::OfInteger(value);
        else if (type == PropertyType::Boolean)
            result = PropertyValue::OfBoolean(value);
        else
            return false;
        return true;
    }
    static bool Wrap(float value, PropertyType type, PropertyValue& result)
    {
        result = PropertyValue::OfSingle(value);
        return type == PropertyType::Single;
    }
    static bool Wrap(OLE_COLOR value, PropertyType type, PropertyValue& result)
    {
        result = PropertyValue::OfColor(value);
        return type == PropertyType::Color;
    }

    PropertyTable<Target> m_entries;
    DispatchTable m_table;
};

}
