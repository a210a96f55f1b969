// The type library as a client reaches it: through IDispatch::GetTypeInfo
// to the dual interface, and from there the library, the class and the
// event interface.

#include "control/properties.h"
#include "control_fixture.h"
#include "framework/com/text.h"
#include "framework/com/typeinfo.h"

namespace vandrel::testing {
namespace {

// Fixture that walks from the control to its type information and from there to the containing
// library. The tests start from properties for the dual interface and look the other types up in
// library by GUID.
class TypeLibraryTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        ASSERT_EQ(control->GetTypeInfo(0, LOCALE_USER_DEFAULT, properties.Put()), S_OK);
        // Starts at a wrong value, so the check for 0 proves that the call wrote the index and did
        // not just leave it alone.
        UINT index = 99;
        ASSERT_EQ(properties->GetContainingTypeLib(library.Put(), &index), S_OK);
        EXPECT_EQ(index, 0u);
    }

    // Both references are dropped before the base class tears down. Left to their destructors,
    // they would last until the fixture object itself is destroyed, after TearDown.
    void TearDown() override
    {
        properties.Reset();
        library.Reset();
        ControlTest::TearDown();
    }

    // Uses EXPECT because ASSERT needs a function that returns void. An unknown GUID is therefore
    // reported here while the caller carries on with the returned pointer.
    ComPtr<ITypeInfo> TypeOf(const GUID& guid)
    {
        ComPtr<ITypeInfo> type;
        EXPECT_EQ(library->GetTypeInfoOfGuid(guid, type.Put()), S_OK);
        return type;
    }

    struct Attributes {
        TYPEKIND kind;
        WORD flags;
        WORD functions;
        WORD implemented;
    };
    static Attributes AttributesOf(ITypeInfo& type)
    {
        TYPEATTR* attributes = nullptr;
        EXPECT_EQ(type.GetTypeAttr(&attributes), S_OK);
        // The TYPEATTR belongs to the type information and must not be read after ReleaseTypeAttr,
        // so the four values are copied out first.
        Attributes result { attributes->typekind, attributes->wTypeFlags, attributes->cFuncs, attributes->cImplTypes };
        type.ReleaseTypeAttr(attributes);
        return result;
    }

    // GetNames returns the member's own name first, then its parameters in order. The array holds
    // 8; the longest list expected here, PEQOUT with five parameters, takes 6.
    static std::vector<std::u16string> NamesOf(ITypeInfo& type, MEMBERID member)
    {
        BSTR names[8] = {};
        UINT count = 0;
        EXPECT_EQ(type.GetNames(member, names, 8, &count), S_OK);
        std::vector<std::u16string> result;
        for (UINT i = 0; i < count; ++i) {
            // The caller owns these strings, so each is copied before it is freed.
            result.emplace_back(BstrView(names[i]));
            SysFreeString(names[i]);
        }
        return result;
    }

    ComPtr<ITypeInfo> properties;
    ComPtr<ITypeLib> library;
};

TEST_F(TypeLibraryTest, DescribesTheLibrary)
{
    UINT count = 0;
    ASSERT_EQ(control->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(control->GetTypeInfoCount(nullptr), E_POINTER);
    // With a count of 1, index 0 is the sole valid one. The request for index 1 must fail and
    // leave the pointer null.
    ComPtr<ITypeInfo> none;
    EXPECT_EQ(control->GetTypeInfo(1, 0, none.Put()), DISP_E_BADINDEX);
    EXPECT_FALSE(none);
    EXPECT_EQ(control->GetTypeInfo(0, 0, nullptr), E_POINTER);

    TLIBATTR* attributes = nullptr;
    ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, vandrel::LIBID_Vandrel);
    EXPECT_EQ(attributes->lcid, 0x409u);
    EXPECT_EQ(attributes->wMajorVerNum, 1);
    EXPECT_EQ(attributes->wMinorVerNum, 0);
    EXPECT_EQ(attributes->wLibFlags, LIBFLAG_FCONTROL);
    library->ReleaseTLibAttr(attributes);

    Bstr name, help;
    // Member -1 asks for the documentation of the library itself rather than of one type. The two
    // null arguments skip the help context and the help file.
    ASSERT_EQ(library->GetDocumentation(-1, name.Put(), help.Put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.View(), u"Vandrel");
    EXPECT_EQ(help.View(), u"Vandrel");
    // The three are the dual interface, the class and the event interface.
    EXPECT_EQ(library->GetTypeInfoCount(), 3u);
}

TEST_F(TypeLibraryTest, TheClassIsAControlWithItsDefaultAndSourceInterfaces)
{
    auto coclass = TypeOf(vandrel::CLSID_UserControl1);
    auto attributes = AttributesOf(*coclass);
    EXPECT_EQ(attributes.kind, TKIND_COCLASS);
    EXPECT_EQ(attributes.flags, TYPEFLAG_FCONTROL) << "a control, and not creatable";
    // Stops here on a mismatch, since the loop below asks for exactly two implemented interfaces.
    ASSERT_EQ(attributes.implemented, 2);

    // Order matters: the incoming interface is at index 0 and the event interface at 1. Both carry
    // the default flag, because a class has one default for calls it receives and another for
    // events it sends.
    const std::pair<IID, INT> expected[] = { { vandrel::IID__UserControl1, IMPLTYPEFLAG_FDEFAULT },
        { vandrel::DIID___UserControl1, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE } };
    for (UINT i = 0; i < 2; ++i) {
        INT flags = 0;
        ASSERT_EQ(coclass->GetImplTypeFlags(i, &flags), S_OK);
        EXPECT_EQ(flags, expected[i].second);
        HREFTYPE reference = 0;
        // Resolving takes two steps. The index gives a reference handle, and the same type
        // information that issued the handle turns it into the interface's description.
        ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &reference), S_OK);
        ComPtr<ITypeInfo> interface;
        ASSERT_EQ(coclass->GetRefTypeInfo(reference, interface.Put()), S_OK);
        TYPEATTR* interfaceAttributes = nullptr;
        ASSERT_EQ(interface->GetTypeAttr(&interfaceAttributes), S_OK);
        EXPECT_EQ(interfaceAttributes->guid, expected[i].first);
        interface->ReleaseTypeAttr(interfaceAttributes);
    }
}

TEST_F(TypeLibraryTest, TheDualInterfaceListsEveryPropertyInTableOrder)
{
    auto attributes = AttributesOf(*properties);
    EXPECT_EQ(attributes.kind, TKIND_DISPATCH);
    // Compared as a whole, so an extra flag fails the test just as a missing one does.
    EXPECT_EQ(attributes.flags,
        TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
    auto table = UserControl1Properties();
    // A getter and a setter per property. The loop indexes functions by table position, so a wrong
    // count has to end the test first.
    ASSERT_EQ(attributes.functions, 2 * table.size());

    for (size_t i = 0; i < table.size(); ++i) {
        const auto& entry = table[i];
        VARTYPE expectedType = entry.type == vandrel::framework::PropertyType::Integer ? VT_I2
            : entry.type == vandrel::framework::PropertyType::Single                   ? VT_R4
            : entry.type == vandrel::framework::PropertyType::Boolean                  ? VT_BOOL
                                                                                       : VT_USERDEFINED;
        // Accessor 0 is the getter and 1 the setter, so table entry 3 owns functions 6 and 7.
        // Seven inherited slots of 8 bytes come before them in the dual table: entry 0 has offsets
        // 56 and 64, entry 1 has 72 and 80.
        for (UINT accessor = 0; accessor < 2; ++accessor) {
            FUNCDESC* function = nullptr;
            ASSERT_EQ(properties->GetFuncDesc(static_cast<UINT>(2 * i + accessor), &function), S_OK);
            EXPECT_EQ(function->memid, entry.dispid) << entry.name;
            EXPECT_EQ(function->invkind, accessor == 0 ? INVOKE_PROPERTYGET : INVOKE_PROPERTYPUT) << entry.name;
            // Its place in the dual table: after IUnknown and IDispatch.
            EXPECT_EQ(function->oVft, static_cast<SHORT>((7 + 2 * i + accessor) * 8)) << entry.name;
            // A getter carries the property's type as its return value, a setter as its first
            // parameter.
            VARTYPE type = accessor == 0 ? function->elemdescFunc.tdesc.vt
                                         : function->lprgelemdescParam[0].tdesc.vt;
            EXPECT_EQ(type, expectedType) << entry.name;
            properties->ReleaseFuncDesc(function);
        }
        // Getter and setter share one DISPID and so one name. Using at(0) makes an empty list
        // throw instead of reading past its end.
        EXPECT_EQ(NamesOf(*properties, entry.dispid).at(0), Utf8ToUtf16(entry.name));

        Bstr help;
        ASSERT_EQ(properties->GetDocumentation(entry.dispid, nullptr, help.Put(), nullptr, nullptr), S_OK);
        EXPECT_EQ(help.View(), entry.dispid == vandrel::Dispid::BackColor1 ? u"设置、返回控件的背景色。" : u"")
            << entry.name;
    }
}

TEST_F(TypeLibraryTest, TheEventInterfacePassesEveryArgumentByReference)
{
    auto events = TypeOf(vandrel::DIID___UserControl1);
    auto attributes = AttributesOf(*events);
    EXPECT_EQ(attributes.kind, TKIND_DISPATCH);
    // Unlike the properties' interface, this one must lack the dual and automation flags: events
    // arrive through Invoke alone.
    EXPECT_EQ(attributes.flags, TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDISPATCHABLE);
    ASSERT_EQ(attributes.functions, 2);

    // The names include the event's own, so that list is one longer than the types: 6 against 5
    // for PEQOUT.
    struct Event {
        MEMBERID id;
        std::vector<std::u16string> names;
        std::vector<VARTYPE> types;
    };
    const Event expected[] = {
        { 1, { u"PEQOUT", u"Index", u"F", u"Q", u"dB", u"TP" }, { VT_I2, VT_R4, VT_R4, VT_R4, VT_I2 } },
        { 2, { u"HLPOUT", u"Index", u"F" }, { VT_I2, VT_R4 } },
    };
    for (UINT i = 0; i < 2; ++i) {
        FUNCDESC* function = nullptr;
        ASSERT_EQ(events->GetFuncDesc(i, &function), S_OK);
        EXPECT_EQ(function->memid, expected[i].id);
        EXPECT_EQ(function->invkind, INVOKE_FUNC);
        EXPECT_EQ(function->elemdescFunc.tdesc.vt, VT_VOID);
        // Guards the parameter array, which is indexed below by the expected count.
        ASSERT_EQ(function->cParams, static_cast<SHORT>(expected[i].types.size()));
        for (size_t p = 0; p < expected[i].types.size(); ++p) {
            const ELEMDESC& parameter = function->lprgelemdescParam[p];
            // An argument passed by reference is described in two layers: VT_PTR outside, with
            // lptdesc leading to the value's type. The assertion must come first, as lptdesc has
            // meaning here just for a pointer.
            ASSERT_EQ(parameter.tdesc.vt, VT_PTR);
            EXPECT_EQ(parameter.tdesc.lptdesc->vt, expected[i].types[p]);
            EXPECT_EQ(parameter.paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
        }
        events->ReleaseFuncDesc(function);
        EXPECT_EQ(NamesOf(*events, expected[i].id), expected[i].names);
    }
}

}
}
