// The binary contract with the platform's components: structure layouts
// (also pinned by static_asserts in the headers), the order of each
// interface's function table, and the GUID text form.

#include "framework/com/typeinfo.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vandrel::com;

namespace {

// Other binaries read these types by size. LONG and ULONG must stay at 4 bytes even where the
// compiler's own long has 8, as on 64-bit Linux.
static_assert(sizeof(HRESULT) == 4 && sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(DISPID) == 4
    && sizeof(LCID) == 4 && sizeof(OLECHAR) == 2 && sizeof(VARIANT_BOOL) == 2);
// A data member or a second table pointer would make an interface larger and fail here. Added or
// reordered virtual functions leave the size alone and are caught by the slot test below.
static_assert(sizeof(IUnknown) == sizeof(void*) && sizeof(ITypeInfo) == sizeof(void*),
    "an interface is a function table pointer and nothing else");
// Callers compare these statuses as numbers, so the values are part of the contract. HRESULT is
// signed, hence the casts of constants that have the top bit set.
static_assert(S_OK == 0 && S_FALSE == 1 && E_NOINTERFACE == static_cast<HRESULT>(0x80004002)
    && E_POINTER == static_cast<HRESULT>(0x80004003) && E_FAIL == static_cast<HRESULT>(0x80004005)
    && E_INVALIDARG == static_cast<HRESULT>(0x80070057) && E_UNEXPECTED == static_cast<HRESULT>(0x8000FFFF)
    && CLASS_E_CLASSNOTAVAILABLE == static_cast<HRESULT>(0x80040111)
    && CLASS_E_NOAGGREGATION == static_cast<HRESULT>(0x80040110)
    && DISP_E_UNKNOWNNAME == static_cast<HRESULT>(0x80020006)
    && DISP_E_MEMBERNOTFOUND == static_cast<HRESULT>(0x80020003)
    && DISP_E_TYPEMISMATCH == static_cast<HRESULT>(0x80020005)
    && DISP_E_BADPARAMCOUNT == static_cast<HRESULT>(0x8002000E)
    && DISP_E_PARAMNOTOPTIONAL == static_cast<HRESULT>(0x8002000F)
    && DISP_E_OVERFLOW == static_cast<HRESULT>(0x8002000A) && DISP_E_EXCEPTION == static_cast<HRESULT>(0x80020009)
    && CONNECT_E_NOCONNECTION == static_cast<HRESULT>(0x80040200));
// A run-time error number is placed in the low word of 0x800A0000, so 6 gives 0x800A0006.
static_assert(ControlErrorResult(6) == static_cast<HRESULT>(0x800A0006));

// The table slot a pointer to a virtual member function designates: the
// Itanium ABI stores 1 + the slot's byte offset in the table.
template<typename Member>
ptrdiff_t Slot(Member member)
{
    // A member function pointer takes two words in this ABI. The first describes the function and
    // the second adjusts the object pointer; only the first is needed here.
    static_assert(sizeof(Member) == 2 * sizeof(ptrdiff_t));
    ptrdiff_t representation[2];
    // Copying the bytes avoids reading the member pointer through an unrelated pointer type, which
    // the language does not allow.
    std::memcpy(representation, &member, sizeof representation);
    // With 8-byte pointers the function in slot 3 lies at offset 24 and is stored as 25, so (25 -
    // 1) / 8 gives 3 again.
    return (representation[0] - 1) / static_cast<ptrdiff_t>(sizeof(void*));
}

struct SlotCase {
    const char* method;
    ptrdiff_t slot;
    ptrdiff_t expected;
};

// Compiled components call these functions by position, so a method that is moved or inserted
// would make them call the wrong one with no error from the compiler or linker. Derived interfaces
// continue the table of their base: IUnknown fills slots 0 to 2, IDispatch starts at 3, and
// IPersistPropertyBag starts at 4 because IPersist already uses 3.
TEST(Layout, FunctionTablesKeepTheStandardOrder)
{
    // A late slot also fixes how many methods come before it: Clone at 6 leaves room for exactly
    // three between it and Release.
    const SlotCase cases[] = {
        { "IUnknown::QueryInterface", Slot(&IUnknown::QueryInterface), 0 },
        { "IUnknown::AddRef", Slot(&IUnknown::AddRef), 1 },
        { "IUnknown::Release", Slot(&IUnknown::Release), 2 },
        { "IClassFactory::CreateInstance", Slot(&IClassFactory::CreateInstance), 3 },
        { "IClassFactory::LockServer", Slot(&IClassFactory::LockServer), 4 },
        { "IDispatch::GetTypeInfoCount", Slot(&IDispatch::GetTypeInfoCount), 3 },
        { "IDispatch::GetTypeInfo", Slot(&IDispatch::GetTypeInfo), 4 },
        { "IDispatch::GetIDsOfNames", Slot(&IDispatch::GetIDsOfNames), 5 },
        { "IDispatch::Invoke", Slot(&IDispatch::Invoke), 6 },
        { "IConnectionPointContainer::EnumConnectionPoints", Slot(&IConnectionPointContainer::EnumConnectionPoints), 3 },
        { "IConnectionPointContainer::FindConnectionPoint", Slot(&IConnectionPointContainer::FindConnectionPoint), 4 },
        { "IConnectionPoint::GetConnectionInterface", Slot(&IConnectionPoint::GetConnectionInterface), 3 },
        { "IConnectionPoint::GetConnectionPointContainer", Slot(&IConnectionPoint::GetConnectionPointContainer), 4 },
        { "IConnectionPoint::Advise", Slot(&IConnectionPoint::Advise), 5 },
        { "IConnectionPoint::Unadvise", Slot(&IConnectionPoint::Unadvise), 6 },
        { "IConnectionPoint::EnumConnections", Slot(&IConnectionPoint::EnumConnections), 7 },
        { "IEnumConnections::Clone", Slot(&IEnumConnections::Clone), 6 },
        { "IEnumConnectionPoints::Clone", Slot(&IEnumConnectionPoints::Clone), 6 },
        { "IPropertyNotifySink::OnChanged", Slot(&IPropertyNotifySink::OnChanged), 3 },
        { "IPropertyNotifySink::OnRequestEdit", Slot(&IPropertyNotifySink::OnRequestEdit), 4 },
        { "IPersist::GetClassID", Slot(&IPersist::GetClassID), 3 },
        { "IPersistPropertyBag::InitNew", Slot(&IPersistPropertyBag::InitNew), 4 },
        { "IPersistPropertyBag::Load", Slot(&IPersistPropertyBag::Load), 5 },
        { "IPersistPropertyBag::Save", Slot(&IPersistPropertyBag::Save), 6 },
        { "IPropertyBag::Read", Slot(&IPropertyBag::Read), 3 },
        { "IPropertyBag::Write", Slot(&IPropertyBag::Write), 4 },
        { "IErrorLog::AddError", Slot(&IErrorLog::AddError), 3 },
        { "ITypeInfo::GetTypeAttr", Slot(&ITypeInfo::GetTypeAttr), 3 },
        { "ITypeInfo::GetFuncDesc", Slot(&ITypeInfo::GetFuncDesc), 5 },
        { "ITypeInfo::GetNames", Slot(&ITypeInfo::GetNames), 7 },
        { "ITypeInfo::GetIDsOfNames", Slot(&ITypeInfo::GetIDsOfNames), 10 },
        { "ITypeInfo::GetDocumentation", Slot(&ITypeInfo::GetDocumentation), 12 },
        { "ITypeInfo::GetRefTypeInfo", Slot(&ITypeInfo::GetRefTypeInfo), 14 },
        { "ITypeInfo::GetContainingTypeLib", Slot(&ITypeInfo::GetContainingTypeLib), 18 },
        { "ITypeInfo::ReleaseVarDesc", Slot(&ITypeInfo::ReleaseVarDesc), 21 },
        { "ITypeLib::GetTypeInfoCount", Slot(&ITypeLib::GetTypeInfoCount), 3 },
        { "ITypeLib::GetLibAttr", Slot(&ITypeLib::GetLibAttr), 7 },
        { "ITypeLib::GetDocumentation", Slot(&ITypeLib::GetDocumentation), 9 },
        { "ITypeLib::ReleaseTLibAttr", Slot(&ITypeLib::ReleaseTLibAttr), 12 },
    };
    // A mismatch does not end the loop, so one run lists each method that is out of place.
    for (const auto& row : cases)
        EXPECT_EQ(row.slot, row.expected) << row.method;
}

TEST(Guid, ParsesAndFormatsTheBracedForm)
{
    // The constexpr makes the parser run at compile time. The lower-case c is accepted on input,
    // while formatting below gives upper case.
    constexpr GUID dispatch = MakeGuid("{00020400-0000-0000-c000-000000000046}");
    EXPECT_EQ(dispatch.Data1, 0x00020400u);
    // Data4 takes its first two bytes from the fourth group and the other six from the last one,
    // so checking its first and last byte covers both groups.
    EXPECT_EQ(dispatch.Data4[0], 0xC0);
    EXPECT_EQ(dispatch.Data4[7], 0x46);
    EXPECT_EQ(FormatGuid(dispatch), "{00020400-0000-0000-C000-000000000046}");

    // No two bytes are alike, so a byte that was lost or swapped on only one side of the round
    // trip would show.
    const GUID sample { 0x12345678, 0x9ABC, 0xDEF0, { 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF } };
    EXPECT_EQ(ParseGuid(FormatGuid(sample)), sample);

    // In order: nothing at all, no braces, one digit too few, one digit too many, a wrong
    // separator, a character that is not a hexadecimal digit, and no closing brace. The wrong
    // separator and the wrong digit have the right length, so a length check alone would let them
    // through.
    const char* malformed[] = {
        "",
        "00020400-0000-0000-C000-000000000046",
        "{00020400-0000-0000-C000-00000000004}",
        "{00020400-0000-0000-C000-0000000000466}",
        "{00020400+0000-0000-C000-000000000046}",
        "{0002040G-0000-0000-C000-000000000046}",
        "{00020400-0000-0000-C000-000000000046",
    };
    for (const char* text : malformed)
        EXPECT_FALSE(ParseGuid(text)) << text;
}

}
