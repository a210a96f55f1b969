/*
 * Lays out the binary contract through which a client walks a type library. From an ITypeLib it
 * obtains an ITypeInfo by index or GUID, reads the counts in its TYPEATTR, then uses them to bound
 * the indexes it passes for members and implemented interfaces. Links between types travel as
 * HREFTYPE handles, which GetRefTypeInfo turns into further ITypeInfo objects, and
 * GetContainingTypeLib leads back to the library. Structures obtained through a Get call go back
 * through the matching Release call on the same object.
 */
#pragma once

// Type descriptions, as a type library exposes them to containers and
// scripting clients: ITypeLib (the library and its types) and ITypeInfo (one
// type: its attributes, members and documentation), with the structures they
// hand out in their fixed binary layout. Variables, type composition and
// description records this framework never produces stay opaque.

#include "framework/com/interfaces.h"

namespace vandrel::com {

// ITypeInfo names ITypeLib before its definition below. The others stay incomplete, so they can
// only be passed as pointers, which is enough to keep the method signatures and unions at their
// binary size.
struct ITypeLib;
struct ITypeComp;
struct VARDESC;
struct ARRAYDESC;
struct PARAMDESCEX;

enum TYPEKIND : INT {
    TKIND_ENUM = 0,
    TKIND_RECORD = 1,
    TKIND_MODULE = 2,
    TKIND_INTERFACE = 3,
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
    TKIND_ALIAS = 6,
    TKIND_UNION = 7,
};

// The values equal the DISPATCH_ flags bit for bit, so a member's kind can be tested directly
// against the flags word given to Invoke.
enum INVOKEKIND : INT {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8,
};

enum FUNCKIND : INT {
    FUNC_VIRTUAL = 0,
    FUNC_PUREVIRTUAL = 1,
    FUNC_NONVIRTUAL = 2,
    FUNC_STATIC = 3,
    FUNC_DISPATCH = 4,
};

enum CALLCONV : INT {
    CC_STDCALL = 4,
};

enum SYSKIND : INT {
    SYS_WIN64 = 3,
};

// Bits combined in TYPEATTR::wTypeFlags: a dual, automation-compatible, dispatchable interface
// holds 0x40 | 0x100 | 0x1000 = 0x1140.
enum TYPEFLAGS : WORD {
    TYPEFLAG_FAPPOBJECT = 0x1,
    TYPEFLAG_FCANCREATE = 0x2,
    TYPEFLAG_FLICENSED = 0x4,
    TYPEFLAG_FPREDECLID = 0x8,
    TYPEFLAG_FHIDDEN = 0x10,
    TYPEFLAG_FCONTROL = 0x20,
    TYPEFLAG_FDUAL = 0x40,
    TYPEFLAG_FNONEXTENSIBLE = 0x80,
    TYPEFLAG_FOLEAUTOMATION = 0x100,
    TYPEFLAG_FRESTRICTED = 0x200,
    TYPEFLAG_FAGGREGATABLE = 0x400,
    TYPEFLAG_FREPLACEABLE = 0x800,
    TYPEFLAG_FDISPATCHABLE = 0x1000,
};

enum LIBFLAGS : WORD {
    LIBFLAG_FRESTRICTED = 0x1,
    LIBFLAG_FCONTROL = 0x2,
    LIBFLAG_FHIDDEN = 0x4,
    LIBFLAG_FHASDISKIMAGE = 0x8,
};

// Bits that combine per interface of a coclass: 0x1 | 0x2 = 3 marks the default event interface.
enum IMPLTYPEFLAGS : INT {
    IMPLTYPEFLAG_FDEFAULT = 0x1,
    IMPLTYPEFLAG_FSOURCE = 0x2,
    IMPLTYPEFLAG_FRESTRICTED = 0x4,
};

enum PARAMFLAGS : USHORT {
    PARAMFLAG_NONE = 0,
    PARAMFLAG_FIN = 0x1,
    PARAMFLAG_FOUT = 0x2,
    PARAMFLAG_FRETVAL = 0x8,
};

// vt decides which union member may be read; for a plain type such as VT_UI4 none is meaningful. A
// description reached through lptdesc must live as long as the one pointing to it.
struct TYPEDESC {
    union {
        TYPEDESC* lptdesc;  // VT_PTR: the type pointed to
        ARRAYDESC* lpadesc;
        // A handle rather than a pointer, meaningful only to the ITypeInfo that supplied it.
        HREFTYPE hreftype;  // VT_USERDEFINED: see ITypeInfo::GetRefTypeInfo
    };
    VARTYPE vt;
};

struct IDLDESC {
    ULONG_PTR dwReserved;
    USHORT wIDLFlags;
};

struct PARAMDESC {
    PARAMDESCEX* pparamdescex;
    USHORT wParamFlags;
};

// Both union views share one layout, so wIDLFlags and wParamFlags occupy the same bytes.
struct ELEMDESC {
    TYPEDESC tdesc;
    union {
        IDLDESC idldesc;
        PARAMDESC paramdesc;
    };
};

struct FUNCDESC {
    MEMBERID memid;
    SCODE* lprgscode;
    // Array of cParams elements; the return type is kept apart in elemdescFunc.
    ELEMDESC* lprgelemdescParam;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;
    // Offset in bytes, not a slot number: the first member after IUnknown's three and IDispatch's
    // four methods is at 7 * 8 = 56 with 64-bit pointers, and at 28 with 32-bit ones.
    SHORT oVft;
    SHORT cScodes;
    ELEMDESC elemdescFunc;
    WORD wFuncFlags;
};

struct TYPEATTR {
    GUID guid;
    LCID lcid;
    DWORD dwReserved;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    LPOLESTR lpstrSchema;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft;
    WORD cbAlignment;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    // Meaningful only when typekind is TKIND_ALIAS.
    TYPEDESC tdescAlias;
    IDLDESC idldescType;
};

struct TLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
};

// The layouts of 64-bit Windows, and of 32-bit Windows on 32-bit targets.
static_assert(PointersAre64Bit ? sizeof(TYPEDESC) == 16 && sizeof(ELEMDESC) == 32
                               : sizeof(TYPEDESC) == 8 && sizeof(ELEMDESC) == 16);
// On 64-bit targets memid is padded to 8 bytes, two pointers reach 24, three enums 36 and two
// counts 40, where oVft sits. Inserting or widening a field shifts everything after it for clients
// built against the fixed layout.
static_assert(PointersAre64Bit
        ? sizeof(FUNCDESC) == 88 && offsetof(FUNCDESC, oVft) == 40 && offsetof(FUNCDESC, elemdescFunc) == 48
        : sizeof(FUNCDESC) == 52 && offsetof(FUNCDESC, oVft) == 28 && offsetof(FUNCDESC, elemdescFunc) == 32);
static_assert(PointersAre64Bit
        ? sizeof(TYPEATTR) == 96 && offsetof(TYPEATTR, typekind) == 44 && offsetof(TYPEATTR, wTypeFlags) == 58
            && offsetof(TYPEATTR, tdescAlias) == 64
        : sizeof(TYPEATTR) == 76 && offsetof(TYPEATTR, typekind) == 40 && offsetof(TYPEATTR, wTypeFlags) == 54
            && offsetof(TYPEATTR, tdescAlias) == 60);
// Holds no pointers, so one set of numbers serves both target widths.
static_assert(sizeof(TLIBATTR) == 32 && offsetof(TLIBATTR, wLibFlags) == 28);

// Declaration order is the function table order: GetTypeAttr takes slot 3, after IUnknown's three
// methods. Adding, removing or reordering a virtual function breaks existing callers, so
// unsupported methods must still keep their slots.
struct ITypeInfo : IUnknown {
    static constexpr IID InterfaceId = IID_ITypeInfo;
    using Base = IUnknown;

    virtual HRESULT GetTypeAttr(TYPEATTR** attributes) = 0;
    virtual HRESULT GetTypeComp(ITypeComp** composition) = 0;
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** description) = 0;
    virtual HRESULT GetVarDesc(UINT index, VARDESC** description) = 0;
    // names has room for maximum strings, and count reports how many were filled: the member's
    // name first, then its parameters'. The caller frees the strings.
    virtual HRESULT GetNames(MEMBERID member, BSTR* names, UINT maximum, UINT* count) = 0;
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* reference) = 0;
    virtual HRESULT GetImplTypeFlags(UINT index, INT* flags) = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
    virtual HRESULT Invoke(void* instance, MEMBERID member, WORD flags, DISPPARAMS* parameters, VARIANT* result,
        EXCEPINFO* exception, UINT* argumentError) = 0;
    // MEMBERID_NIL asks about the type itself instead of one of its members.
    virtual HRESULT GetDocumentation(MEMBERID member, BSTR* name, BSTR* documentation, DWORD* helpContext,
        BSTR* helpFile) = 0;
    virtual HRESULT GetDllEntry(MEMBERID member, INVOKEKIND kind, BSTR* library, BSTR* name, WORD* ordinal) = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE reference, ITypeInfo** typeInfo) = 0;
    virtual HRESULT AddressOfMember(MEMBERID member, INVOKEKIND kind, void** address) = 0;
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
    virtual HRESULT GetMops(MEMBERID member, BSTR* marshalling) = 0;
    // index receives this type's position in the library, the value that library's GetTypeInfo
    // accepts.
    virtual HRESULT GetContainingTypeLib(ITypeLib** library, UINT* index) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* attributes) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* description) = 0;
    virtual void ReleaseVarDesc(VARDESC* description) = 0;

protected:
    // Protected and non-virtual: deleting through an interface pointer does not compile, so
    // lifetime goes through Release, and no destructor entry disturbs the function table.
    ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
    static constexpr IID InterfaceId = IID_ITypeLib;
    using Base = IUnknown;

    // Returns the count itself rather than a status; valid indexes run from 0 to one less than it.
    virtual UINT GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** typeInfo) = 0;
    virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;
    virtual HRESULT GetTypeInfoOfGuid(const GUID& guid, ITypeInfo** typeInfo) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR** attributes) = 0;
    virtual HRESULT GetTypeComp(ITypeComp** composition) = 0;
    // Index -1 documents the library itself.
    virtual HRESULT GetDocumentation(INT index, BSTR* name, BSTR* documentation, DWORD* helpContext,
        BSTR* helpFile) = 0;
    virtual HRESULT IsName(LPOLESTR name, ULONG hash, BOOL* found) = 0;
    virtual HRESULT FindName(LPOLESTR name, ULONG hash, ITypeInfo** typeInfos, MEMBERID* ids, USHORT* found) = 0;
    virtual void ReleaseTLibAttr(TLIBATTR* attributes) = 0;

protected:
    ~ITypeLib() = default;
};

}
