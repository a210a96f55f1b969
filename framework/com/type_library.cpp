// ITypeLib and ITypeInfo over a type library held as data, and its IDL text.

#include "framework/com/type_library.h"

#include "framework/com/object.h"
#include "framework/com/runtime.h"
#include "framework/com/text.h"

#include <cstdio>
#include <map>
#include <new>

namespace vandrel::com {

namespace {

// The reference of the imported OLE_COLOR alias; type references within the
// library are type indexes.
constexpr HREFTYPE OleColorReference = 0x00010000;

// Used for instance sizes, vtable sizes and vtable offsets, so these follow the build's pointer
// width.
constexpr UINT PointerSize = sizeof(void*);
constexpr UINT DispatchMethodCount = 7;  // IUnknown's 3 and IDispatch's 4

// A dual interface has its members in the vtable after those of IDispatch; a plain dispinterface
// is reached through Invoke alone. Offsets, vtable size and the IDL form depend on this test.
bool IsDual(const TypeData& type) { return type.kind == TKIND_DISPATCH && (type.flags & TYPEFLAG_FDUAL); }

// Integer is the 16-bit type and Long the 32-bit one. Color maps to VT_USERDEFINED, which means
// nothing without the type reference that Describe adds.
VARTYPE ElementType(ValueType type)
{
    switch (type) {
    case ValueType::Void: return VT_VOID;
    case ValueType::HResult: return VT_HRESULT;
    case ValueType::Integer: return VT_I2;
    case ValueType::Long: return VT_I4;
    case ValueType::Single: return VT_R4;
    case ValueType::Double: return VT_R8;
    case ValueType::Boolean: return VT_BOOL;
    case ValueType::Color: return VT_USERDEFINED;
    case ValueType::String: return VT_BSTR;
    case ValueType::Variant: return VT_VARIANT;
    }
    return VT_VOID;
}

// A member as IDispatch clients see it: a dual member's [out, retval]
// parameter becomes its result.
struct DispatchView {
    // The parameters are borrowed from the member, so a view must not outlive the MemberData it
    // was made from.
    ValueType result;
    std::vector<const ParameterData*> parameters;
};

// A getter stored as HRESULT Caption([out, retval] BSTR*) is seen as returning String with no
// parameters; a setter stored as HRESULT Caption([in] BSTR) as returning Void with one. A member
// whose result is not HRESULT is passed through unchanged.
DispatchView ViewOf(const MemberData& member)
{
    DispatchView view { member.result, {} };
    for (const auto& parameter : member.parameters)
        view.parameters.push_back(&parameter);
    if (member.result == ValueType::HResult) {
        view.result = ValueType::Void;
        // The retval flag is looked for on the last parameter, so a member that returns a value
        // must list it last.
        if (!view.parameters.empty() && (view.parameters.back()->flags & PARAMFLAG_FRETVAL)) {
            view.result = view.parameters.back()->type;
            view.parameters.pop_back();
        }
    }
    return view;
}

// A FUNCDESC with the storage its pointers refer to.
struct FunctionDescription {
    // Clients receive the address of this member, while the vectors beside it hold what it points
    // to. They must not be resized once the pointers are set, and all three are freed together.
    FUNCDESC description {};
    std::vector<ELEMDESC> parameters;
    std::vector<TYPEDESC> pointees;
};

// A by-reference Long becomes VT_PTR in `description` with VT_I4 in `pointee`. The description
// then points at `pointee`, which must live at least as long; for a by-value type `pointee` is
// left alone.
void Describe(ValueType type, bool byReference, TYPEDESC& description, TYPEDESC& pointee)
{
    TYPEDESC element {};
    element.vt = ElementType(type);
    if (type == ValueType::Color)
        element.hreftype = OleColorReference;
    if (byReference) {
        pointee = element;
        description = {};
        description.vt = VT_PTR;
        description.lptdesc = &pointee;
    } else {
        description = element;
    }
}

// Detach passes ownership to the client, who frees the string with SysFreeString.
BSTR MakeBstr(std::u16string_view text) { return Bstr(text).Detach(); }

class TypeLibrary;

// Describes one type by its index in the library. It keeps the library alive through a counted
// reference, so the data it reads stays valid after the client drops the library. The library
// keeps no pointer back, which avoids a reference cycle; asking twice for the same type gives two
// separate objects.
class TypeInfo final : public Object<ITypeInfo> {
public:
    // `index` is a type of `library`, or OleColorReference for the alias.
    TypeInfo(ComPtr<TypeLibrary> library, size_t index);

    HRESULT GetTypeAttr(TYPEATTR** attributes) override;
    // Like the other unsupported methods with a single out pointer, this nulls it before failing,
    // so a client does not use or release an uninitialized value.
    HRESULT GetTypeComp(ITypeComp** composition) override
    {
        if (composition)
            *composition = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetFuncDesc(UINT index, FUNCDESC** description) override;
    // Types here have no variables: properties are described as accessor functions through
    // GetFuncDesc.
    HRESULT GetVarDesc(UINT, VARDESC** description) override
    {
        if (description)
            *description = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetNames(MEMBERID member, BSTR* names, UINT maximum, UINT* count) override;
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* reference) override;
    HRESULT GetImplTypeFlags(UINT index, INT* flags) override;
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override;
    // Type information describes calls but does not carry them out; none of the arguments is
    // touched.
    HRESULT Invoke(void*, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT GetDocumentation(MEMBERID member, BSTR* name, BSTR* documentation, DWORD* helpContext,
        BSTR* helpFile) override;
    HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
    HRESULT GetRefTypeInfo(HREFTYPE reference, ITypeInfo** typeInfo) override;
    HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void** address) override
    {
        if (address)
            *address = nullptr;
        return E_NOTIMPL;
    }
    HRESULT CreateInstance(IUnknown*, const IID&, void** object) override
    {
        if (object)
            *object = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetMops(MEMBERID, BSTR* marshalling) override
    {
        if (marshalling)
            *marshalling = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetContainingTypeLib(ITypeLib** library, UINT* index) override;
    // Erasing by address frees the structure. Null or a pointer that is not in the map has no
    // entry and is ignored.
    void ReleaseTypeAttr(TYPEATTR* attributes) override { m_attributes.erase(attributes); }
    // Frees the parameter and pointee arrays along with the description, so pointers taken from it
    // end here too.
    void ReleaseFuncDesc(FUNCDESC* description) override { m_functions.erase(description); }
    void ReleaseVarDesc(VARDESC*) override { }

private:
    // The alias reference, 65536, doubles as an index. It stays distinct from real types as long
    // as a library holds no more than 65536 of them.
    bool IsAlias() const { return m_index == OleColorReference; }
    const TypeData* Type() const;
    const MemberData* FindMember(MEMBERID) const;

    ComPtr<TypeLibrary> m_library;
    // Either the alias reference or a valid index into the library's types; MakeTypeInfo checks
    // this before constructing, and Type relies on it.
    size_t m_index;
    // What the client holds until it releases it; freed with us at the latest.
    std::map<const TYPEATTR*, std::unique_ptr<TYPEATTR>> m_attributes;
    // The key is the address of the description inside the owned object, the same pointer the
    // client passes back to ReleaseFuncDesc.
    std::map<const FUNCDESC*, std::unique_ptr<FunctionDescription>> m_functions;
};

// Owns the library data and hands out TypeInfo objects that read it. No method changes the data
// after construction, so pointers and views into it hold for as long as the library lives.
class TypeLibrary final : public Object<ITypeLib> {
public:
    explicit TypeLibrary(TypeLibraryData data)
        : m_data(std::move(data))
    {
    }

    const TypeLibraryData& Data() const { return m_data; }

    // Returns the first type with this id. The index found is also usable as a type reference
    // within the library.
    std::optional<size_t> IndexOf(const GUID& guid) const
    {
        for (size_t i = 0; i < m_data.types.size(); ++i) {
            if (m_data.types[i].guid == guid)
                return i;
        }
        return std::nullopt;
    }

    // Single point where TypeInfo objects are made. Indexes and type references share one number
    // range here, so GetRefTypeInfo can pass its argument straight on.
    HRESULT MakeTypeInfo(size_t index, ITypeInfo** typeInfo)
    {
        if (!typeInfo)
            return E_POINTER;
        *typeInfo = nullptr;
        if (index >= m_data.types.size() && index != OleColorReference)
            return TYPE_E_ELEMENTNOTFOUND;
        *typeInfo = MakeObject<TypeInfo>(ComPtr<TypeLibrary>(this), index).Detach();
        return S_OK;
    }

    UINT GetTypeInfoCount() override { return static_cast<UINT>(m_data.types.size()); }

    HRESULT GetTypeInfo(UINT index, ITypeInfo** typeInfo) override
    {
        // Checked here as well because MakeTypeInfo would accept the alias reference, which is not
        // one of the library's own types and is not counted by GetTypeInfoCount.
        if (index >= m_data.types.size()) {
            if (typeInfo)
                *typeInfo = nullptr;
            return typeInfo ? TYPE_E_ELEMENTNOTFOUND : E_POINTER;
        }
        return MakeTypeInfo(index, typeInfo);
    }

    HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override
    {
        if (!kind)
            return E_POINTER;
        if (index >= m_data.types.size())
            return TYPE_E_ELEMENTNOTFOUND;
        *kind = m_data.types[index].kind;
        return S_OK;
    }

    HRESULT GetTypeInfoOfGuid(const GUID& guid, ITypeInfo** typeInfo) override
    {
        if (!typeInfo)
            return E_POINTER;
        *typeInfo = nullptr;
        auto index = IndexOf(guid);
        // An id that is not in the library leaves the out pointer null.
        return index ? MakeTypeInfo(*index, typeInfo) : TYPE_E_ELEMENTNOTFOUND;
    }

    HRESULT GetLibAttr(TLIBATTR** attributes) override
    {
        if (!attributes)
            return E_POINTER;
        *attributes = new (std::nothrow) TLIBATTR { m_data.guid, m_data.lcid, SYS_WIN64, m_data.majorVersion,
            m_data.minorVersion, m_data.flags };
        // Unlike the structures of TypeInfo, this one is not tracked by the library: it lives
        // until the client passes it to ReleaseTLibAttr, which deletes it.
        return *attributes ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT GetTypeComp(ITypeComp** composition) override
    {
        if (composition)
            *composition = nullptr;
        return E_NOTIMPL;
    }

    // Each out pointer is optional, and strings are allocated for the ones given. There are no
    // help files, so context and file come back as zero and null.
    HRESULT GetDocumentation(INT index, BSTR* name, BSTR* documentation, DWORD* helpContext,
        BSTR* helpFile) override
    {
        const std::u16string* itemName = &m_data.name;
        const std::u16string* itemHelp = &m_data.help;
        // Index -1 asks about the library itself; other values select a type. The range is checked
        // before anything is written.
        if (index != -1) {
            if (index < 0 || static_cast<size_t>(index) >= m_data.types.size())
                return TYPE_E_ELEMENTNOTFOUND;
            itemName = &m_data.types[static_cast<size_t>(index)].name;
            itemHelp = &m_data.types[static_cast<size_t>(index)].help;
        }
        if (name)
            *name = MakeBstr(*itemName);
        // Missing help is reported as a null string rather than an allocated empty one.
        if (documentation)
            *documentation = itemHelp->empty() ? nullptr : MakeBstr(*itemHelp);
        if (helpContext)
            *helpContext = 0;
        if (helpFile)
            *helpFile = nullptr;
        return S_OK;
    }

    // Looks through type names and member names; parameter names and the library's own name are
    // not considered. The caller's spelling is not altered, and the hash argument is ignored.
    HRESULT IsName(LPOLESTR name, ULONG, BOOL* found) override
    {
        if (!name || !found)
            return E_POINTER;
        std::u16string_view wanted(name);
        *found = false;
        for (const auto& type : m_data.types) {
            if (NamesEqual(type.name, wanted))
                *found = true;
            for (const auto& member : type.members) {
                if (NamesEqual(member.name, wanted))
                    *found = true;
            }
        }
        return S_OK;
    }

    // Sets the count to zero before failing, so a client that reads it sees no matches.
    HRESULT FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT* found) override
    {
        if (found)
            *found = 0;
        return E_NOTIMPL;
    }

    void ReleaseTLibAttr(TLIBATTR* attributes) override { delete attributes; }

private:
    TypeLibraryData m_data;
};

TypeInfo::TypeInfo(ComPtr<TypeLibrary> library, size_t index)
    : m_library(std::move(library))
    , m_index(index)
{
}

// Returns null for the OLE_COLOR alias, which has no entry in the data. Callers must test for that
// or for IsAlias before using the result.
const TypeData* TypeInfo::Type() const
{
    return IsAlias() ? nullptr : &m_library->Data().types[m_index];
}

// A property's accessors share one dispid, so this finds whichever is listed first. With members
// from PropertyMembers that is the getter, if there is one.
const MemberData* TypeInfo::FindMember(MEMBERID member) const
{
    if (const TypeData* type = Type()) {
        for (const auto& candidate : type->members) {
            if (candidate.dispid == member)
                return &candidate;
        }
    }
    return nullptr;
}

HRESULT TypeInfo::GetTypeAttr(TYPEATTR** attributes)
{
    if (!attributes)
        return E_POINTER;
    *attributes = nullptr;
    // Value-initialized, so fields not set below read as zero.
    auto made = std::make_unique<TYPEATTR>();
    TYPEATTR& attribute = *made;
    attribute.lcid = m_library->Data().lcid;
    attribute.memidConstructor = MEMBERID_NIL;
    attribute.memidDestructor = MEMBERID_NIL;
    attribute.cbAlignment = PointerSize;
    // The alias is described from constants: a second-version alias for an unsigned 32-bit
    // integer.
    if (IsAlias()) {
        attribute.guid = GUID_OLE_COLOR;
        attribute.typekind = TKIND_ALIAS;
        attribute.cbSizeInstance = sizeof(OLE_COLOR);
        attribute.wMajorVerNum = 2;
        attribute.tdescAlias.vt = VT_UI4;
    } else {
        const TypeData& type = *Type();
        attribute.guid = type.guid;
        attribute.typekind = type.kind;
        attribute.cbSizeInstance = PointerSize;
        attribute.wTypeFlags = type.flags;
        attribute.wMajorVerNum = type.majorVersion;
        attribute.wMinorVerNum = type.minorVersion;
        // Counts accessors, not properties: a property that can be read and written adds two.
        // GetFuncDesc takes indexes below this count.
        attribute.cFuncs = static_cast<WORD>(type.members.size());
        attribute.cImplTypes = static_cast<WORD>(type.interfaces.size());
        if (type.kind == TKIND_DISPATCH) {
            // With 8-byte pointers, a dual interface of 3 members has 7 + 3 = 10 entries, or 80
            // bytes; a plain dispinterface has the 7 of IDispatch, or 56 bytes.
            size_t entries = DispatchMethodCount + (IsDual(type) ? type.members.size() : 0);
            attribute.cbSizeVft = static_cast<WORD>(entries * PointerSize);
        }
    }
    *attributes = made.get();
    // The out pointer is set before this line because the move leaves `made` empty. The structure
    // itself does not move, so the client's pointer stays valid.
    m_attributes.emplace(made.get(), std::move(made));
    return S_OK;
}

// `index` is the member's position in the type, not its dispid. The result stays owned by this
// object until ReleaseFuncDesc or its own destruction.
HRESULT TypeInfo::GetFuncDesc(UINT index, FUNCDESC** description)
{
    if (!description)
        return E_POINTER;
    *description = nullptr;
    const TypeData* type = Type();
    if (!type || index >= type->members.size())
        return TYPE_E_ELEMENTNOTFOUND;
    const MemberData& member = type->members[index];
    // Describes the IDispatch form, so a getter's value appears as the function's result and is
    // not counted among the parameters.
    DispatchView view = ViewOf(member);

    auto made = std::make_unique<FunctionDescription>();
    made->parameters.resize(view.parameters.size());
    // One slot per parameter and a last one for the result. Both vectors get their full size
    // before any address is taken, since growing them later would leave the descriptions pointing
    // at freed memory.
    made->pointees.resize(view.parameters.size() + 1);
    FUNCDESC& function = made->description;
    function.memid = member.dispid;
    function.funckind = FUNC_DISPATCH;
    function.invkind = member.kind;
    function.callconv = CC_STDCALL;
    function.cParams = static_cast<SHORT>(view.parameters.size());
    // Members follow the 7 inherited methods in the order they are listed, so with 8-byte pointers
    // member 0 sits at offset 56 and member 2 at 72. Reordering a dual type's members changes
    // these offsets.
    if (IsDual(*type))
        function.oVft = static_cast<SHORT>((DispatchMethodCount + index) * PointerSize);
    Describe(view.result, false, function.elemdescFunc.tdesc, made->pointees.back());
    for (size_t i = 0; i < view.parameters.size(); ++i) {
        const ParameterData& parameter = *view.parameters[i];
        ELEMDESC& element = made->parameters[i];
        element = {};
        Describe(parameter.type, parameter.byReference, element.tdesc, made->pointees[i]);
        element.paramdesc.wParamFlags = parameter.flags;
    }
    // A function without parameters gets a null array.
    function.lprgelemdescParam = made->parameters.empty() ? nullptr : made->parameters.data();
    *description = &function;
    m_functions.emplace(&function, std::move(made));
    return S_OK;
}

// Writes the member's name first and then its parameters' names, as ViewOf presents them, so a
// getter's return parameter is not listed. The client owns the strings.
HRESULT TypeInfo::GetNames(MEMBERID memberId, BSTR* names, UINT maximum, UINT* count)
{
    if (!names || !count)
        return E_POINTER;
    *count = 0;
    const MemberData* member = FindMember(memberId);
    if (!member)
        return TYPE_E_ELEMENTNOTFOUND;
    // There is no room even for the member's name; this succeeds with a count of zero.
    if (maximum == 0)
        return S_OK;
    names[(*count)++] = MakeBstr(member->name);
    for (const ParameterData* parameter : ViewOf(*member).parameters) {
        // Stops when the array is full: with room for 2 names, a member of three parameters yields
        // its own name and the first parameter's.
        if (*count == maximum)
            break;
        names[(*count)++] = MakeBstr(parameter->name);
    }
    return S_OK;
}

// Turns the id of an implemented interface into a reference for GetRefTypeInfo. It works when that
// interface is described in the same library; one defined elsewhere is reported as not found.
HRESULT TypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* reference)
{
    if (!reference)
        return E_POINTER;
    const TypeData* type = Type();
    if (!type || index >= type->interfaces.size())
        return TYPE_E_ELEMENTNOTFOUND;
    auto target = m_library->IndexOf(type->interfaces[index].id);
    if (!target)
        return TYPE_E_ELEMENTNOTFOUND;
    *reference = static_cast<HREFTYPE>(*target);
    return S_OK;
}

HRESULT TypeInfo::GetImplTypeFlags(UINT index, INT* flags)
{
    if (!flags)
        return E_POINTER;
    const TypeData* type = Type();
    if (!type || index >= type->interfaces.size())
        return TYPE_E_ELEMENTNOTFOUND;
    *flags = type->interfaces[index].flags;
    return S_OK;
}

// The first name is the member and the rest are its parameters, as with IDispatch::GetIDsOfNames.
// Names that are not found keep the id MEMBERID_NIL.
HRESULT TypeInfo::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids)
{
    if (count == 0)
        return S_OK;
    if (!names || !ids)
        return E_POINTER;
    // Done before the search so that each failing path below leaves defined ids; the parameter
    // loop also uses this value to see which names found no match.
    for (UINT i = 0; i < count; ++i)
        ids[i] = MEMBERID_NIL;
    const TypeData* type = Type();
    const MemberData* found = nullptr;
    // The alias has no members and a null name matches none; both end as an unknown name.
    if (type && names[0]) {
        for (const auto& member : type->members) {
            if (NamesEqual(member.name, names[0])) {
                found = &member;
                break;
            }
        }
    }
    if (!found)
        return DISP_E_UNKNOWNNAME;
    ids[0] = found->dispid;
    // A parameter's id is its position.
    HRESULT result = S_OK;
    auto parameters = ViewOf(*found).parameters;
    for (UINT i = 1; i < count; ++i) {
        // For a member with parameters x and y, the names Move, y, z give Move's dispid, 1 and
        // MEMBERID_NIL.
        for (size_t p = 0; p < parameters.size(); ++p) {
            if (names[i] && NamesEqual(parameters[p]->name, names[i]))
                ids[i] = static_cast<MEMBERID>(p);
        }
        // One unknown parameter makes the whole call fail, but the loop goes on so that the other
        // ids are still filled in.
        if (ids[i] == MEMBERID_NIL)
            result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

HRESULT TypeInfo::GetDocumentation(MEMBERID memberId, BSTR* name, BSTR* documentation, DWORD* helpContext,
    BSTR* helpFile)
{
    // These views point into the library's data or at a literal, so nothing is copied until a
    // string is requested.
    std::u16string_view itemName;
    std::u16string_view itemHelp;
    // MEMBERID_NIL asks about the type itself rather than one of its members.
    if (memberId == MEMBERID_NIL) {
        itemName = IsAlias() ? std::u16string_view(u"OLE_COLOR") : std::u16string_view(Type()->name);
        itemHelp = IsAlias() ? std::u16string_view() : std::u16string_view(Type()->help);
    } else if (const MemberData* member = FindMember(memberId)) {
        itemName = member->name;
        itemHelp = member->help;
    } else {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    if (name)
        *name = MakeBstr(itemName);
    if (documentation)
        *documentation = itemHelp.empty() ? nullptr : MakeBstr(itemHelp);
    if (helpContext)
        *helpContext = 0;
    if (helpFile)
        *helpFile = nullptr;
    return S_OK;
}

// Accepts the references given out by GetRefTypeOfImplType and the alias reference that Describe
// puts on Color values.
HRESULT TypeInfo::GetRefTypeInfo(HREFTYPE reference, ITypeInfo** typeInfo)
{
    return m_library->MakeTypeInfo(reference, typeInfo);
}

HRESULT TypeInfo::GetContainingTypeLib(ITypeLib** library, UINT* index)
{
    if (!library)
        return E_POINTER;
    *library = nullptr;
    // The alias belongs to the standard library, which we do not carry.
    if (IsAlias())
        return E_NOTIMPL;
    // The client gets its own reference to the library, which it must release apart from this
    // object's.
    m_library->AddRef();
    *library = m_library.Get();
    if (index)
        *index = static_cast<UINT>(m_index);
    return S_OK;
}

// IDL text.

std::string Quoted(std::u16string_view text)
{
    // Puts a backslash before quotes and backslashes, so a"b becomes "a\"b". Working byte by byte
    // is sound in UTF-8, where the bytes of longer sequences are all 0x80 or above and cannot be
    // mistaken for either character.
    std::string result = "\"";
    for (char c : Utf16ToUtf8(text)) {
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }
    return result + "\"";
}

std::string Bare(const GUID& guid)
{
    std::string text = FormatGuid(guid);
    // Drops the enclosing braces, which the uuid attribute is written without.
    return text.substr(1, text.size() - 2);
}

std::string Hex(uint32_t value)
{
    char buffer[16];
    // Eight digits, the prefix and the terminator take 11 of the 16 bytes.
    std::snprintf(buffer, sizeof buffer, "0x%08x", value);
    return buffer;
}

std::string TypeName(ValueType type)
{
    switch (type) {
    case ValueType::Void: return "void";
    case ValueType::HResult: return "HRESULT";
    case ValueType::Integer: return "short";
    case ValueType::Long: return "long";
    case ValueType::Single: return "single";
    case ValueType::Double: return "double";
    case ValueType::Boolean: return "VARIANT_BOOL";
    case ValueType::Color: return "OLE_COLOR";
    case ValueType::String: return "BSTR";
    case ValueType::Variant: return "VARIANT";
    }
    return "void";
}

void AppendAttributes(std::string& text, const std::vector<std::string>& attributes, const std::string& indent)
{
    text += indent + "[\n";
    // The comma goes after each attribute but the last.
    for (size_t i = 0; i < attributes.size(); ++i)
        text += indent + "  " + attributes[i] + (i + 1 < attributes.size() ? ",\n" : "\n");
    text += indent + "]\n";
}

// A getter's value parameter named Caption of type String comes out as [out, retval] BSTR*
// Caption.
std::string ParameterText(const ParameterData& parameter)
{
    std::vector<std::string> directions;
    if (parameter.flags & PARAMFLAG_FIN)
        directions.push_back("in");
    if (parameter.flags & PARAMFLAG_FOUT)
        directions.push_back("out");
    if (parameter.flags & PARAMFLAG_FRETVAL)
        directions.push_back("retval");
    std::string text = "[";
    for (size_t i = 0; i < directions.size(); ++i)
        text += (i ? ", " : "") + directions[i];
    text += "] " + TypeName(parameter.type) + (parameter.byReference ? "* " : " ") + Utf16ToUtf8(parameter.name);
    return text;
}

// Writes the member as it is stored, with its HRESULT result and retval parameter, not in the
// IDispatch form that ViewOf gives.
void AppendMember(std::string& text, const MemberData& member, const std::string& indent)
{
    // Going through unsigned prints negative dispids in two's complement: -4 becomes 0xfffffffc.
    text += indent + "[id(" + Hex(static_cast<uint32_t>(member.dispid)) + ")";
    if (member.kind == INVOKE_PROPERTYGET)
        text += ", propget";
    else if (member.kind == INVOKE_PROPERTYPUT)
        text += ", propput";
    else if (member.kind == INVOKE_PROPERTYPUTREF)
        text += ", propputref";
    if (!member.help.empty())
        text += ", helpstring(" + Quoted(member.help) + ")";
    text += "]\n" + indent + TypeName(member.result) + " " + Utf16ToUtf8(member.name) + "(";
    for (size_t i = 0; i < member.parameters.size(); ++i)
        text += (i ? ", " : "") + ParameterText(member.parameters[i]);
    text += ");\n";
}

// Collects the attributes in the order they are printed. Of the flags, those in the table are
// written under their IDL names, and the missing create flag of a coclass is expressed as
// noncreatable.
std::vector<std::string> TypeAttributes(const TypeData& type)
{
    std::vector<std::string> attributes;
    if (IsDual(type))
        attributes.push_back("odl");
    attributes.push_back("uuid(" + Bare(type.guid) + ")");
    // A version of 0.0 counts as not set and is left out.
    if (type.kind == TKIND_DISPATCH && IsDual(type) && (type.majorVersion || type.minorVersion))
        attributes.push_back("version(" + std::to_string(type.majorVersion) + "." + std::to_string(type.minorVersion) + ")");
    if (!type.help.empty())
        attributes.push_back("helpstring(" + Quoted(type.help) + ")");
    if (type.kind == TKIND_COCLASS && !(type.flags & TYPEFLAG_FCANCREATE))
        attributes.push_back("noncreatable");
    static constexpr std::pair<WORD, const char*> names[] = {
        { TYPEFLAG_FAPPOBJECT, "appobject" },
        { TYPEFLAG_FLICENSED, "licensed" },
        { TYPEFLAG_FHIDDEN, "hidden" },
        { TYPEFLAG_FCONTROL, "control" },
        { TYPEFLAG_FDUAL, "dual" },
        { TYPEFLAG_FNONEXTENSIBLE, "nonextensible" },
        { TYPEFLAG_FOLEAUTOMATION, "oleautomation" },
        { TYPEFLAG_FRESTRICTED, "restricted" },
    };
    for (const auto& [flag, name] : names) {
        if (type.flags & flag)
            attributes.push_back(name);
    }
    return attributes;
}

}

// Expands a property into its accessors: none, one or two, with the getter first and both under
// the same name and dispid. The getter passes its value through an [out, retval] pointer, which
// ViewOf later turns back into a result.
std::vector<MemberData> PropertyMembers(std::span<const PropertyInfo> properties)
{
    std::vector<MemberData> members;
    for (const PropertyInfo& property : properties) {
        const std::u16string& name = property.name;
        ValueType type = ValueTypeOf(property.type);
        if (property.readable) {
            members.push_back({ name, property.dispid, INVOKE_PROPERTYGET, ValueType::HResult,
                { { name, type, true, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL } }, property.help });
        }
        if (property.writable) {
            members.push_back({ name, property.dispid, INVOKE_PROPERTYPUT, ValueType::HResult,
                { { name, type, false, PARAMFLAG_FIN } }, property.help });
        }
    }
    return members;
}

ComPtr<ITypeLib> MakeTypeLibrary(TypeLibraryData data)
{
    // Detach and Adopt move the one existing reference to the interface pointer, leaving the count
    // unchanged.
    return ComPtr<ITypeLib>::Adopt(MakeObject<TypeLibrary>(std::move(data)).Detach());
}

// Writes the text straight from the data, without creating a type library object. Types appear in
// the order in which they are stored.
std::string FormatIdl(const TypeLibraryData& library)
{
    std::string text;
    std::vector<std::string> attributes { "uuid(" + Bare(library.guid) + ")",
        "version(" + std::to_string(library.majorVersion) + "." + std::to_string(library.minorVersion) + ")" };
    // Zero stands for the neutral locale and is not written.
    if (library.lcid)
        attributes.push_back("lcid(" + Hex(library.lcid) + ")");
    if (!library.help.empty())
        attributes.push_back("helpstring(" + Quoted(library.help) + ")");
    if (library.flags & LIBFLAG_FCONTROL)
        attributes.push_back("control");
    if (library.flags & LIBFLAG_FHIDDEN)
        attributes.push_back("hidden");
    if (library.flags & LIBFLAG_FRESTRICTED)
        attributes.push_back("restricted");
    AppendAttributes(text, attributes, "");
    text += "library " + Utf16ToUtf8(library.name) + "\n{\n";
    // Imported for the names the text uses without defining them, such as OLE_COLOR and IDispatch.
    text += "    importlib(\"stdole2.tlb\");\n";

    // Names an interface listed by a coclass. One that is not in this library has no known name,
    // so its id is written in place of one.
    auto kindOf = [&](const IID& id) -> std::string {
        for (const auto& type : library.types) {
            if (type.guid == id)
                return (IsDual(type) ? "interface " : "dispinterface ") + Utf16ToUtf8(type.name);
        }
        return "interface " + FormatGuid(id);
    };

    for (const TypeData& type : library.types) {
        text += "\n";
        AppendAttributes(text, TypeAttributes(type), "    ");
        std::string name = Utf16ToUtf8(type.name);
        if (type.kind == TKIND_COCLASS) {
            text += "    coclass " + name + " {\n";
            for (const auto& implemented : type.interfaces) {
                std::string flags;
                if (implemented.flags & IMPLTYPEFLAG_FDEFAULT)
                    flags += "default";
                if (implemented.flags & IMPLTYPEFLAG_FSOURCE)
                    flags += flags.empty() ? "source" : ", source";
                // An entry with both flags gives a line such as [default, source] dispinterface
                // Events; and one with neither has no brackets.
                text += "        " + (flags.empty() ? "" : "[" + flags + "] ") + kindOf(implemented.id) + ";\n";
            }
        } else if (IsDual(type)) {
            text += "    interface " + name + " : IDispatch {\n";
            for (const auto& member : type.members)
                AppendMember(text, member, "        ");
        } else {
            // The properties section stays empty because accessors are written as methods marked
            // propget or propput.
            text += "    dispinterface " + name + " {\n        properties:\n        methods:\n";
            for (const auto& member : type.members)
                AppendMember(text, member, "            ");
        }
        text += "    };\n";
    }
    text += "};\n";
    return text;
}

}
