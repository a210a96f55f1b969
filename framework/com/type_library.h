#pragma once

// A type library held as data, exposed to clients through ITypeLib and
// ITypeInfo and printable as IDL-style text.
//
// The ITypeInfo subset: GetTypeAttr / ReleaseTypeAttr, GetFuncDesc /
// ReleaseFuncDesc, GetNames, GetIDsOfNames, GetDocumentation,
// GetRefTypeOfImplType / GetImplTypeFlags / GetRefTypeInfo (a coclass's
// interfaces and the OLE_COLOR alias), GetContainingTypeLib. ITypeLib: all
// but GetTypeComp and FindName. The rest answer E_NOTIMPL.
//
// Members are described as clients of IDispatch see them (FUNC_DISPATCH): a
// dual interface's "HRESULT get([out, retval] T*)" is reported as returning
// T with no parameter; oVft is still its offset in the dual function table.
// Dispatch interfaces report no inherited IDispatch (cImplTypes 0), and
// OLE_COLOR is VT_USERDEFINED referring to an alias of VT_UI4 with the
// standard library's identifier for OLE_COLOR.

#include "framework/com/com_ptr.h"
#include "framework/com/dispatch.h"
#include "framework/com/typeinfo.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vandrel::com {

struct ParameterData {
    std::u16string name;
    ValueType type;
    bool byReference = false;
    USHORT flags = PARAMFLAG_FIN;  // PARAMFLAG_FIN / FOUT / FRETVAL
};

struct MemberData {
    std::u16string name;
    DISPID dispid;
    INVOKEKIND kind = INVOKE_FUNC;
    ValueType result = ValueType::Void;  // HResult for a dual interface's members
    std::vector<ParameterData> parameters;
    std::u16string help;
};

struct ImplementedInterface {
    IID id;
    INT flags;  // IMPLTYPEFLAG_FDEFAULT, IMPLTYPEFLAG_FSOURCE
};

struct TypeData {
    // TKIND_DISPATCH: a dispatch interface, dual when flags hold
    // TYPEFLAG_FDUAL; TKIND_COCLASS: a class and its interfaces.
    TYPEKIND kind;
    std::u16string name;
    GUID guid;
    WORD flags = 0;
    std::u16string help;
    WORD majorVersion = 1;
    WORD minorVersion = 0;
    std::vector<MemberData> members;
    std::vector<ImplementedInterface> interfaces;
};

struct TypeLibraryData {
    std::u16string name;
    std::u16string help;
    GUID guid;
    WORD majorVersion = 1;
    WORD minorVersion = 0;
    LCID lcid = LOCALE_ENGLISH_US;
    WORD flags = 0;  // LIBFLAG_*
    std::vector<TypeData> types;
};

// A dual interface's members for these properties, in table order: for each
// a propget ("HRESULT Name([out, retval] T* Name)") and a propput
// ("HRESULT Name([in] T Name)"), with the property's help string.
std::vector<MemberData> PropertyMembers(std::span<const PropertyInfo>);

ComPtr<ITypeLib> MakeTypeLibrary(TypeLibraryData);

// The library as IDL, in UTF-8.
std::string FormatIdl(const TypeLibraryData&);

}
