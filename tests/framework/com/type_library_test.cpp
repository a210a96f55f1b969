// The type library as clients read it through ITypeLib and ITypeInfo, built
// from a property table, an event interface and a control class; and its
// IDL text.

#include "framework/com/type_library.h"
#include "framework/com/object.h"
#include "framework/com/runtime.h"

#include <gtest/gtest.h>

using namespace vandrel::com;

namespace {

// The four identifiers differ only in the last digit of their first group, which is enough for
// lookups by GUID to tell the types apart. PrintsIdl spells them out again in its expected text,
// so a change here has to be repeated there.
constexpr GUID LibraryId = MakeGuid("{5C2D8E10-4A3B-4C5D-9E6F-708192A3B4C5}");
constexpr IID PropertiesId = MakeGuid("{5C2D8E11-4A3B-4C5D-9E6F-708192A3B4C5}");
constexpr IID EventsId = MakeGuid("{5C2D8E12-4A3B-4C5D-9E6F-708192A3B4C5}");
constexpr CLSID ClassId = MakeGuid("{5C2D8E13-4A3B-4C5D-9E6F-708192A3B4C5}");

// The order of the push_back calls fixes the type indexes the tests use: 0 is _Widget, 1 is
// __Widget and 2 is Widget. A type inserted earlier would shift them.
TypeLibraryData SampleLibrary()
{
    // Each entry becomes a get followed by a put, so function indexes run Count get 0, Count put
    // 1, Back get 2, Back put 3. Only Back carries help text, which lets the IDL test cover
    // members with and without a helpstring.
    const PropertyInfo properties[] = {
        { u"Count", 0x68030001, vandrel::framework::PropertyType::Integer },
        { u"Back", 0x68030000, vandrel::framework::PropertyType::Color, u"设置、返回控件的背景色。" },
    };
    TypeLibraryData library { u"Sample", u"Sample", LibraryId, 1, 0, 0x409, LIBFLAG_FCONTROL, {} };
    // TYPEFLAG_FDISPATCHABLE has no attribute in the expected IDL; the other four flags each print
    // one.
    library.types.push_back({ TKIND_DISPATCH, u"_Widget", PropertiesId,
        TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE,
        {}, 1, 0, PropertyMembers(properties), {} });
    // Without TYPEFLAG_FDUAL this one has no vtable offsets and prints as a dispinterface. The
    // true in each parameter makes it a reference, described as a pointer to the value type.
    library.types.push_back({ TKIND_DISPATCH, u"__Widget", EventsId, TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE, {}, 1,
        0,
        { { u"MOVED", 1, INVOKE_FUNC, ValueType::Void,
            { { u"Index", ValueType::Integer, true, PARAMFLAG_FIN | PARAMFLAG_FOUT },
                { u"F", ValueType::Single, true, PARAMFLAG_FIN | PARAMFLAG_FOUT } },
            {} } },
        {} });
    // The interface list is ordered too: implemented type 0 is the property interface and 1 the
    // event source. TYPEFLAG_FCANCREATE is left out, and the IDL shows noncreatable.
    library.types.push_back({ TKIND_COCLASS, u"Widget", ClassId, TYPEFLAG_FCONTROL, {}, 1, 0, {},
        { { PropertiesId, IMPLTYPEFLAG_FDEFAULT }, { EventsId, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE } } });
    return library;
}

// Builds a fresh library for each test and checks afterwards that nothing it handed out is still
// alive. A test's local ComPtrs are gone by TearDown, so a count above the starting one means a
// reference leaked.
class TypeLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before the library is made, so that the library's own objects are not part of the
        // baseline.
        m_objectsBefore = Module::ObjectCount();
        library = MakeTypeLibrary(SampleLibrary());
    }

    void TearDown() override
    {
        // The fixture's own reference has to go before the count is compared, or the library
        // itself would show up as a leak.
        library.Reset();
        EXPECT_EQ(Module::ObjectCount(), m_objectsBefore) << "a type description was not released";
    }

    ComPtr<ITypeInfo> TypeOf(const GUID& guid)
    {
        ComPtr<ITypeInfo> type;
        EXPECT_EQ(library->GetTypeInfoOfGuid(guid, type.Put()), S_OK);
        return type;
    }

    ComPtr<ITypeLib> library;

private:
    LONG m_objectsBefore = 0;
};

TEST_F(TypeLibrary, DescribesTheLibrary)
{
    // One for each push_back in SampleLibrary; the OLE_COLOR alias that Back refers to is not
    // counted.
    EXPECT_EQ(library->GetTypeInfoCount(), 3u);
    TLIBATTR* attributes = nullptr;
    ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, LibraryId);
    EXPECT_EQ(attributes->lcid, 0x409u);
    EXPECT_EQ(attributes->wMajorVerNum, 1);
    EXPECT_EQ(attributes->wMinorVerNum, 0);
    EXPECT_EQ(attributes->wLibFlags, LIBFLAG_FCONTROL);
    library->ReleaseTLibAttr(attributes);

    Bstr name, help;
    // Index -1 asks for the library itself, while 0 and up name its types. Outputs the caller does
    // not want are passed as null.
    ASSERT_EQ(library->GetDocumentation(-1, name.Put(), help.Put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.View(), u"Sample");
    EXPECT_EQ(help.View(), u"Sample");
    ASSERT_EQ(library->GetDocumentation(2, name.Put(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(name.View(), u"Widget");
    EXPECT_EQ(library->GetDocumentation(3, name.Put(), nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

    TYPEKIND kind;
    ASSERT_EQ(library->GetTypeInfoType(2, &kind), S_OK);
    EXPECT_EQ(kind, TKIND_COCLASS);
    ComPtr<ITypeInfo> missing;
    EXPECT_EQ(library->GetTypeInfo(3, missing.Put()), TYPE_E_ELEMENTNOTFOUND);
    // IDispatch is the base of the interfaces here but not a type of this library, so the lookup
    // by GUID fails.
    EXPECT_EQ(library->GetTypeInfoOfGuid(IID_IDispatch, missing.Put()), TYPE_E_ELEMENTNOTFOUND);

    // Names match without regard to case: "count" finds the member Count. The strings are local
    // copies because IsName takes a writable buffer.
    std::u16string known = u"count", unknown = u"Gain";
    BOOL found = false;
    ASSERT_EQ(library->IsName(known.data(), 0, &found), S_OK);
    EXPECT_TRUE(found);
    ASSERT_EQ(library->IsName(unknown.data(), 0, &found), S_OK);
    EXPECT_FALSE(found);
}

TEST_F(TypeLibrary, DescribesDualPropertiesAsDispatchClientsSeeThem)
{
    auto type = TypeOf(PropertiesId);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(type->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->typekind, TKIND_DISPATCH);
    EXPECT_EQ(attributes->wTypeFlags & TYPEFLAG_FDUAL, TYPEFLAG_FDUAL);
    EXPECT_EQ(attributes->cFuncs, 4);
    // Seven slots come from IUnknown (3) and IDispatch (4), then one for each of the four
    // accessors, at 8 bytes a pointer: 88.
    EXPECT_EQ(attributes->cbSizeVft, (7 + 4) * 8);
    EXPECT_EQ(attributes->lcid, 0x409u);
    type->ReleaseTypeAttr(attributes);

    // Seen through dispatch, the getter returns its value directly: type VT_I2 and no parameters.
    // The IDL shows the same member in its vtable form, an HRESULT with an [out, retval] pointer.
    FUNCDESC* get = nullptr;
    ASSERT_EQ(type->GetFuncDesc(0, &get), S_OK);
    EXPECT_EQ(get->memid, 0x68030001);
    EXPECT_EQ(get->invkind, INVOKE_PROPERTYGET);
    EXPECT_EQ(get->funckind, FUNC_DISPATCH);
    EXPECT_EQ(get->cParams, 0);
    EXPECT_EQ(get->elemdescFunc.tdesc.vt, VT_I2);
    EXPECT_EQ(get->oVft, 7 * 8);
    type->ReleaseFuncDesc(get);

    // The colour put: one OLE_COLOR parameter, an alias of VT_UI4.
    FUNCDESC* put = nullptr;
    ASSERT_EQ(type->GetFuncDesc(3, &put), S_OK);
    EXPECT_EQ(put->invkind, INVOKE_PROPERTYPUT);
    EXPECT_EQ(put->oVft, 10 * 8);
    ASSERT_EQ(put->cParams, 1);
    // This refers into memory owned by the FUNCDESC, so the type handle has to be used before put
    // is released.
    const TYPEDESC& parameter = put->lprgelemdescParam[0].tdesc;
    ASSERT_EQ(parameter.vt, VT_USERDEFINED);
    ComPtr<ITypeInfo> alias;
    ASSERT_EQ(type->GetRefTypeInfo(parameter.hreftype, alias.Put()), S_OK);
    type->ReleaseFuncDesc(put);
    // The variable is reused, but this TYPEATTR belongs to the alias and goes back through alias,
    // not type.
    ASSERT_EQ(alias->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->typekind, TKIND_ALIAS);
    EXPECT_EQ(attributes->tdescAlias.vt, VT_UI4);
    EXPECT_EQ(attributes->guid, GUID_OLE_COLOR);
    alias->ReleaseTypeAttr(attributes);
    Bstr name;
    // MEMBERID_NIL asks for the documentation of the type itself instead of one of its members.
    ASSERT_EQ(alias->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(name.View(), u"OLE_COLOR");

    Bstr help;
    ASSERT_EQ(type->GetDocumentation(0x68030000, name.Put(), help.Put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.View(), u"Back");
    EXPECT_EQ(help.View(), u"设置、返回控件的背景色。");

    std::u16string member = u"BACK";
    LPOLESTR names[] = { member.data() };
    MEMBERID id = 0;
    ASSERT_EQ(type->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, 0x68030000);

    FUNCDESC* beyond = nullptr;
    EXPECT_EQ(type->GetFuncDesc(4, &beyond), TYPE_E_ELEMENTNOTFOUND);
    ComPtr<ITypeLib> containing;
    // Starts at a value no type has, so that reading 0 afterwards proves the call wrote it.
    UINT index = 99;
    ASSERT_EQ(type->GetContainingTypeLib(containing.Put(), &index), S_OK);
    EXPECT_EQ(containing.Get(), library.Get());
    EXPECT_EQ(index, 0u);
}

TEST_F(TypeLibrary, DescribesEventsWithReferenceParameters)
{
    auto type = TypeOf(EventsId);
    FUNCDESC* event = nullptr;
    ASSERT_EQ(type->GetFuncDesc(0, &event), S_OK);
    EXPECT_EQ(event->invkind, INVOKE_FUNC);
    EXPECT_EQ(event->elemdescFunc.tdesc.vt, VT_VOID);
    // There is no vtable behind a plain dispatch interface, hence offset 0, where the dual one
    // starts at 56.
    EXPECT_EQ(event->oVft, 0);
    ASSERT_EQ(event->cParams, 2);
    const ELEMDESC& frequency = event->lprgelemdescParam[1];
    ASSERT_EQ(frequency.tdesc.vt, VT_PTR);
    EXPECT_EQ(frequency.tdesc.lptdesc->vt, VT_R4);
    EXPECT_EQ(frequency.paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
    // Left unreleased on purpose: the type description frees it with itself.

    BSTR names[4] = {};
    UINT count = 0;
    // The member's name comes first and its parameters follow in order: MOVED, Index, F. The
    // caller owns the returned strings and frees each one.
    ASSERT_EQ(type->GetNames(1, names, 4, &count), S_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(BstrView(names[0]), u"MOVED");
    EXPECT_EQ(BstrView(names[2]), u"F");
    for (UINT i = 0; i < count; ++i)
        SysFreeString(names[i]);
    // With room for a single name the call still succeeds, returning just the member's name and a
    // count of 1.
    ASSERT_EQ(type->GetNames(1, names, 1, &count), S_OK);
    EXPECT_EQ(count, 1u);
    SysFreeString(names[0]);

    std::u16string member = u"moved", parameter = u"f";
    // The first name selects the member and yields its id; the later ones yield zero-based
    // parameter positions. F is the second parameter, so its 1 is a position that happens to equal
    // the id of MOVED.
    LPOLESTR both[] = { member.data(), parameter.data() };
    MEMBERID ids[2];
    ASSERT_EQ(type->GetIDsOfNames(both, 2, ids), S_OK);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 1);
}

TEST_F(TypeLibrary, DescribesTheControlClassAndItsInterfaces)
{
    auto type = TypeOf(ClassId);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(type->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
    EXPECT_EQ(attributes->wTypeFlags, TYPEFLAG_FCONTROL);
    EXPECT_EQ(attributes->cImplTypes, 2);
    type->ReleaseTypeAttr(attributes);

    INT flags = 0;
    ASSERT_EQ(type->GetImplTypeFlags(1, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    HREFTYPE reference = 0;
    // The result is only a handle, which GetRefTypeInfo on the same type description turns into
    // the interface. A handle it never gave out is refused below.
    ASSERT_EQ(type->GetRefTypeOfImplType(1, &reference), S_OK);
    ComPtr<ITypeInfo> events;
    ASSERT_EQ(type->GetRefTypeInfo(reference, events.Put()), S_OK);
    Bstr name;
    ASSERT_EQ(events->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(name.View(), u"__Widget");
    EXPECT_EQ(type->GetRefTypeOfImplType(2, &reference), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(type->GetRefTypeInfo(0x12345, events.Put()), TYPE_E_ELEMENTNOTFOUND);
}

// Compares the whole text, so spacing, attribute order and member order all count. Each property
// prints as a propget and propput pair, the hexadecimal ids are padded to eight digits, and the
// event interface prints no version although its data holds 1.0.
TEST(TypeLibraryText, PrintsIdl)
{
    EXPECT_EQ(FormatIdl(SampleLibrary()), R"IDL([
  uuid(5C2D8E10-4A3B-4C5D-9E6F-708192A3B4C5),
  version(1.0),
  lcid(0x00000409),
  helpstring("Sample"),
  control
]
library Sample
{
    importlib("stdole2.tlb");

    [
      odl,
      uuid(5C2D8E11-4A3B-4C5D-9E6F-708192A3B4C5),
      version(1.0),
      hidden,
      dual,
      nonextensible,
      oleautomation
    ]
    interface _Widget : IDispatch {
        [id(0x68030001), propget]
        HRESULT Count([out, retval] short* Count);
        [id(0x68030001), propput]
        HRESULT Count([in] short Count);
        [id(0x68030000), propget, helpstring("设置、返回控件的背景色。")]
        HRESULT Back([out, retval] OLE_COLOR* Back);
        [id(0x68030000), propput, helpstring("设置、返回控件的背景色。")]
        HRESULT Back([in] OLE_COLOR Back);
    };

    [
      uuid(5C2D8E12-4A3B-4C5D-9E6F-708192A3B4C5),
      hidden,
      nonextensible
    ]
    dispinterface __Widget {
        properties:
        methods:
            [id(0x00000001)]
            void MOVED([in, out] short* Index, [in, out] single* F);
    };

    [
      uuid(5C2D8E13-4A3B-4C5D-9E6F-708192A3B4C5),
      noncreatable,
      control
    ]
    coclass Widget {
        [default] interface _Widget;
        [default, source] dispinterface __Widget;
    };
};
)IDL");
}

}
