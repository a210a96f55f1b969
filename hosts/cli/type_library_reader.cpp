/*
 * Copies a type library out of its COM interfaces into plain data, then picks one class's
 * properties and events out of that copy. ReadTypeLibrary walks the types, ReadType the members
 * and implemented interfaces, and ReadMember the parameters, copying what they need before the COM
 * descriptions are released. A failure at any depth ends the whole read and travels up as a
 * Result, gaining the type's name when it comes from a member. DescribeControl works on the copied
 * data alone, makes no COM calls and relies on the form ReadMember gives dual members.
 */
#include "hosts/cli/type_library_reader.h"

#include "framework/com/dispatch.h"
#include "framework/com/runtime.h"
#include "framework/com/text.h"

#include <memory>

namespace vandrel::cli {

using namespace vandrel::com;

namespace {

std::string Hex(HRESULT status)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(status));
    return text;
}

// Keeps the status in the message: a GetNames call that returns E_FAIL reads "GetNames failed
// (0x80004005)".
Failure Failed(const std::string& what, HRESULT status)
{
    return Failure { what + " failed (" + Hex(status) + ")" };
}

// The descriptions a type info hands out, given back when done.
struct TypeAttributes {
    // Held by reference without a count of its own, so the owner of the type info must be declared
    // before this object and thus be destroyed after it.
    ITypeInfo& info;
    // Stays null until GetTypeAttr fills it, so a failed call leaves the destructor nothing to
    // release.
    TYPEATTR* attributes = nullptr;
    ~TypeAttributes()
    {
        if (attributes)
            info.ReleaseTypeAttr(attributes);
    }
};

// The same pairing for GetFuncDesc and ReleaseFuncDesc. ReadMember has many early returns, and the
// destructor gives the description back on each of them.
struct FunctionDescription {
    ITypeInfo& info;
    FUNCDESC* description = nullptr;
    ~FunctionDescription()
    {
        if (description)
            info.ReleaseFuncDesc(description);
    }
};

struct Documentation {
    std::u16string name;
    std::u16string help;
};

// With MEMBERID_NIL as the member, GetDocumentation answers for the type itself, which is how
// ReadType gets the type's name and help.
Result<Documentation> Document(ITypeInfo& info, MEMBERID member)
{
    Bstr name, help;
    HRESULT status = info.GetDocumentation(member, name.Put(), help.Put(), nullptr, nullptr);
    if (FAILED(status))
        return Failed("GetDocumentation", status);
    return Documentation { std::u16string(name.View()), std::u16string(help.View()) };
}

struct TypeOf {
    ValueType type;
    bool byReference;
};

// Maps a type that has no pointer level left. VT_PTR is not among the cases, so a pointer to a
// pointer, which loses just one level in TypeOfDescription, ends as "unsupported type 26".
Result<ValueType> ElementType(ITypeInfo& info, const TYPEDESC& description)
{
    switch (description.vt) {
    case VT_VOID: return ValueType::Void;
    case VT_HRESULT: return ValueType::HResult;
    case VT_I2: return ValueType::Integer;
    case VT_I4: return ValueType::Long;
    case VT_R4: return ValueType::Single;
    case VT_R8: return ValueType::Double;
    case VT_BOOL: return ValueType::Boolean;
    case VT_BSTR: return ValueType::String;
    case VT_VARIANT: return ValueType::Variant;
    // The description holds only a reference to the type, which has to be resolved through the
    // type info it came from. The type is then recognized by its GUID, and OLE_COLOR is the one
    // accepted.
    case VT_USERDEFINED: {
        ComPtr<ITypeInfo> referenced;
        HRESULT status = info.GetRefTypeInfo(description.hreftype, referenced.Put());
        if (FAILED(status) || !referenced)
            return Failed("GetRefTypeInfo", status);
        TypeAttributes attributes { *referenced };
        status = referenced->GetTypeAttr(&attributes.attributes);
        if (FAILED(status) || !attributes.attributes)
            return Failed("GetTypeAttr", status);
        if (attributes.attributes->guid == GUID_OLE_COLOR)
            return ValueType::Color;
        return Failure { "a user-defined type other than OLE_COLOR" };
    }
    default:
        return Failure { "unsupported type " + std::to_string(description.vt) };
    }
}

// Strips one pointer level and remembers it: VT_PTR to VT_I2 gives Integer with byReference true,
// a plain VT_I2 gives Integer with false.
Result<TypeOf> TypeOfDescription(ITypeInfo& info, const TYPEDESC& description)
{
    bool byReference = description.vt == VT_PTR;
    if (byReference && !description.lptdesc)
        return Failure { "a pointer type without its target" };
    auto element = ElementType(info, byReference ? *description.lptdesc : description);
    if (!element)
        return Failure { element.Error() };
    return TypeOf { element.Value(), byReference };
}

Result<MemberData> ReadMember(ITypeInfo& info, UINT index, bool dual)
{
    FunctionDescription function { info };
    HRESULT status = info.GetFuncDesc(index, &function.description);
    if (FAILED(status) || !function.description)
        return Failed("GetFuncDesc", status);
    const FUNCDESC& description = *function.description;
    // Checked before the signed count becomes unsigned and the parameter array is indexed.
    if (description.cParams < 0 || (description.cParams > 0 && !description.lprgelemdescParam))
        return Failure { "a member with a malformed parameter list" };

    const UINT count = static_cast<UINT>(description.cParams);
    // GetNames puts the member's own name first and the parameter names after it, hence one slot
    // more than there are parameters.
    std::vector<Bstr> names(count + 1);
    std::vector<BSTR> raw(count + 1, nullptr);
    UINT named = 0;
    status = info.GetNames(description.memid, raw.data(), count + 1, &named);
    if (FAILED(status))
        return Failed("GetNames", status);
    // The strings GetNames returns belong to the caller; adopting them at once lets the later
    // returns free them. The loop stays within both the slots that were filled and the size of the
    // arrays.
    for (UINT i = 0; i < named && i <= count; ++i)
        names[i] = Bstr::Adopt(raw[i]);
    if (named == 0)
        return Failure { "a member without a name" };

    auto documentation = Document(info, description.memid);
    if (!documentation)
        return Failure { documentation.Error() };

    MemberData member;
    member.name = std::u16string(names[0].View());
    member.dispid = description.memid;
    member.kind = description.invkind;
    member.help = documentation->help;
    for (UINT i = 0; i < count; ++i) {
        const ELEMDESC& element = description.lprgelemdescParam[i];
        auto type = TypeOfDescription(info, element.tdesc);
        if (!type)
            return Failure { Utf16ToUtf8(member.name) + ": " + type.Error() };
        // A property's put accessor shares its name with the property; its
        // parameter carries the same name.
        std::u16string name = i + 1 < named ? std::u16string(names[i + 1].View()) : member.name;
        // Parameter i has its name in slot i + 1. A put accessor with one parameter and named == 1
        // fails the test 1 < 1 and takes the member's name.
        member.parameters.push_back({ std::move(name), type->type, type->byReference, element.paramdesc.wParamFlags });
    }
    auto result = TypeOfDescription(info, description.elemdescFunc.tdesc);
    if (!result)
        return Failure { Utf16ToUtf8(member.name) + ": " + result.Error() };
    // Only the value type of the result is kept; whether it was a pointer is dropped here.
    member.result = result->type;
    // Dual members are described as IDispatch clients call them; declared,
    // each returns a status and hands a value out through its last parameter.
    if (dual) {
        // A get described as returning Long becomes a function returning HRESULT whose last
        // parameter is a Long by reference, marked out and retval. A member that returns nothing
        // gains no parameter, just the HRESULT result.
        if (member.result != ValueType::Void)
            member.parameters.push_back({ member.name, member.result, true, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL });
        member.result = ValueType::HResult;
    }
    return member;
}

Result<TypeData> ReadType(ITypeLib& library, UINT index)
{
    ComPtr<ITypeInfo> info;
    HRESULT status = library.GetTypeInfo(index, info.Put());
    if (FAILED(status) || !info)
        return Failed("GetTypeInfo", status);
    TypeAttributes attributes { *info };
    status = info->GetTypeAttr(&attributes.attributes);
    if (FAILED(status) || !attributes.attributes)
        return Failed("GetTypeAttr", status);
    const TYPEATTR& attribute = *attributes.attributes;

    auto documentation = Document(*info, MEMBERID_NIL);
    if (!documentation)
        return Failure { documentation.Error() };
    TypeData type;
    type.kind = attribute.typekind;
    type.name = documentation->name;
    type.help = documentation->help;
    type.guid = attribute.guid;
    type.flags = attribute.wTypeFlags;
    type.majorVersion = attribute.wMajorVerNum;
    type.minorVersion = attribute.wMinorVerNum;
    // Both conditions matter: a plain dispinterface has no declared form behind it to restore, so
    // its members stay as described.
    bool dual = type.kind == TKIND_DISPATCH && (type.flags & TYPEFLAG_FDUAL);
    for (UINT i = 0; i < attribute.cFuncs; ++i) {
        auto member = ReadMember(*info, i, dual);
        if (!member)
            return Failure { Utf16ToUtf8(type.name) + ": " + member.Error() };
        type.members.push_back(std::move(member.Value()));
    }
    if (type.kind == TKIND_COCLASS) {
        for (UINT i = 0; i < attribute.cImplTypes; ++i) {
            HREFTYPE reference = 0;
            INT flags = 0;
            ComPtr<ITypeInfo> implemented;
            // The calls run left to right and stop at the first failure, so status holds the code
            // of the call that failed. The order is also needed because the third call resolves
            // the reference the first one obtains.
            if (FAILED(status = info->GetRefTypeOfImplType(i, &reference))
                || FAILED(status = info->GetImplTypeFlags(i, &flags))
                || FAILED(status = info->GetRefTypeInfo(reference, implemented.Put())) || !implemented)
                return Failed(Utf16ToUtf8(type.name) + ": reading its interfaces", status);
            TypeAttributes implementedAttributes { *implemented };
            status = implemented->GetTypeAttr(&implementedAttributes.attributes);
            if (FAILED(status) || !implementedAttributes.attributes)
                return Failed("GetTypeAttr", status);
            // The GUID is enough to find the interface again, since DescribeControl looks it up
            // among the library's types.
            type.interfaces.push_back({ implementedAttributes.attributes->guid, flags });
        }
    }
    return type;
}

// The pointer leads into library.types and is good only while that vector is unchanged. Null means
// the library does not define the type itself.
const TypeData* FindType(const TypeLibraryData& library, const GUID& guid)
{
    for (const TypeData& type : library.types) {
        if (type.guid == guid)
            return &type;
    }
    return nullptr;
}

}

Result<TypeLibraryData> ReadTypeLibrary(ITypeLib& library)
{
    TypeLibraryData data;
    TLIBATTR* attributes = nullptr;
    HRESULT status = library.GetLibAttr(&attributes);
    if (FAILED(status) || !attributes)
        return Failed("GetLibAttr", status);
    data.guid = attributes->guid;
    data.lcid = attributes->lcid;
    data.majorVersion = attributes->wMajorVerNum;
    data.minorVersion = attributes->wMinorVerNum;
    data.flags = attributes->wLibFlags;
    // Nothing returns between the check above and this call, so the attributes need no guard
    // object.
    library.ReleaseTLibAttr(attributes);

    Bstr name, help;
    // Index -1 asks for the documentation of the library rather than of one of its types.
    status = library.GetDocumentation(-1, name.Put(), help.Put(), nullptr, nullptr);
    if (FAILED(status))
        return Failed("GetDocumentation", status);
    data.name = std::u16string(name.View());
    data.help = std::u16string(help.View());

    UINT count = library.GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        auto type = ReadType(library, i);
        if (!type)
            return Failure { type.Error() };
        data.types.push_back(std::move(type.Value()));
    }
    return data;
}

// Returns null for an unknown DISPID; DescribeControl also uses that to tell whether a property is
// already listed.
const PropertyDescription* ControlDescription::Property(DISPID dispid) const
{
    for (const auto& property : properties) {
        if (property.dispid == dispid)
            return &property;
    }
    return nullptr;
}

const EventDescription* ControlDescription::Event(DISPID dispid) const
{
    for (const auto& event : events) {
        if (event.dispid == dispid)
            return &event;
    }
    return nullptr;
}

// Both names are converted to UTF-16 on each comparison because NamesEqual is given UTF-16 text.
const EventDescription* ControlDescription::Event(std::string_view name) const
{
    for (const auto& event : events) {
        if (NamesEqual(Utf8ToUtf16(event.name), Utf8ToUtf16(name)))
            return &event;
    }
    return nullptr;
}

Result<ControlDescription> DescribeControl(const TypeLibraryData& library, const IID& defaultInterface)
{
    const TypeData* coclass = nullptr;
    for (const TypeData& type : library.types) {
        if (type.kind != TKIND_COCLASS)
            continue;
        for (const auto& implemented : type.interfaces) {
            // The flags are compared whole, because a default source interface carries
            // IMPLTYPEFLAG_FDEFAULT too and a test of that bit alone would accept it. The search
            // runs on after a match, so the last matching class is used.
            if (implemented.id == defaultInterface && implemented.flags == IMPLTYPEFLAG_FDEFAULT)
                coclass = &type;
        }
    }
    if (!coclass)
        return Failure { "no class in " + Utf16ToUtf8(library.name) + " has " + FormatGuid(defaultInterface) + " as its default interface" };

    ControlDescription description;
    for (const auto& implemented : coclass->interfaces) {
        const TypeData* type = FindType(library, implemented.id);
        // A class may implement interfaces defined in another library; those are left out of the
        // description.
        if (!type)
            continue;
        if (implemented.flags == IMPLTYPEFLAG_FDEFAULT) {
            for (const MemberData& member : type->members) {
                // Each property has a get and a put member; the get names its type.
                if (member.kind != INVOKE_PROPERTYGET || description.Property(member.dispid))
                    continue;
                // A dual get was rewritten to return HRESULT, so its value type is that of the
                // last parameter: parameters (Integer, String by reference) give String. A get
                // without parameters still has its type in the result.
                ValueType valueType = member.parameters.empty() ? member.result : member.parameters.back().type;
                description.properties.push_back({ Utf16ToUtf8(member.name), member.dispid, valueType });
            }
        } else if (implemented.flags == (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) {
            // Arguments keep their declared order, and members are not filtered by kind, since a
            // source interface's members are its events.
            for (const MemberData& member : type->members) {
                EventDescription event { Utf16ToUtf8(member.name), member.dispid, {} };
                for (const ParameterData& parameter : member.parameters)
                    event.arguments.push_back({ Utf16ToUtf8(parameter.name), parameter.type });
                description.events.push_back(std::move(event));
            }
        }
    }
    return description;
}

}
