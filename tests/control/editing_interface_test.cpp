// The editing members beside the original interface: the second dual
// interface, its events on a connection point of their own, the wheel, key
// and focus input of IEmbeddedControl2 and the type library that describes
// them. The original interface and its events stay as they were.

#include "control/properties.h"
#include "control_fixture.h"
#include "framework/com/property_bag.h"

namespace vandrel::testing {
namespace {

// Adds the editing interface and a sink connected to its events. `input` is a second reference to
// the same interface as `embedded`, used for posting input.
class EditingInterfaceTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        ASSERT_EQ(embedded->SetExtent(10380, 3765), S_OK);
        ASSERT_EQ(control->put_EQ_Number(6), S_OK);
        ASSERT_EQ(control.As(editing), S_OK);
        ASSERT_EQ(control.As(input), S_OK);
        // The sink must be given this IID: by default it answers to the original event interface
        // and would deny this one.
        sink = MakeObject<EventSink>(true, vandrel::DIID___UserControl1Editing);
        cookie = Advise(vandrel::DIID___UserControl1Editing, sink.Get());
    }

    void TearDown() override
    {
        // The connection keeps its own reference to the sink, so it is undone, and the pointers
        // are dropped, before the base class counts objects.
        Unadvise(vandrel::DIID___UserControl1Editing, cookie);
        sink.Reset();
        editing.Reset();
        input.Reset();
        ControlTest::TearDown();
    }

    ComPtr<vandrel::_UserControl1Editing> editing;
    ComPtr<IEmbeddedControlTesting> input;
    ComPtr<EventSink> sink;
    DWORD cookie = 0;
};

}

TEST_F(EditingInterfaceTest, PropertiesThroughTheSecondDualInterfaceAndByName)
{
    EXPECT_EQ(Dispid::ShowReadout, 0x68030040);
    EXPECT_EQ(Dispid::KeepGrabOffset, 0x68030041);
    // Starts as true, so reading 0 shows that the getter wrote the default.
    VARIANT_BOOL value = -1;
    ASSERT_EQ(editing->get_ShowReadout(&value), S_OK);
    EXPECT_EQ(value, 0) << "off by default";
    ASSERT_EQ(editing->get_KeepGrabOffset(&value), S_OK);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(editing->put_ShowReadout(-1), S_OK);
    EXPECT_EQ(State().Editing.showReadout, -1);

    // Late-bound, by name, through either interface's IDispatch.
    std::u16string name = u"keepgraboffset";
    // LPOLESTR is a pointer to writable characters, so the name lives in a string and not in a
    // literal. It is all lower case to show that the lookup ignores case, and the original
    // interface finds a member of the second one.
    LPOLESTR names[] = { name.data() };
    DISPID id = 0;
    ASSERT_EQ(control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, Dispid::KeepGrabOffset);
    VARIANT_BOOL on = -1;
    ASSERT_EQ(Put(id, BooleanReference(on)), S_OK);
    EXPECT_EQ(State().Editing.keepGrabOffset, -1);
    Variant read = Get(id);
    EXPECT_EQ(read.vt, VT_BOOL);
    EXPECT_EQ(read.boolVal, -1);
    std::u16string unknown = u"NoSuchMember";
    LPOLESTR unknownNames[] = { unknown.data() };
    EXPECT_EQ(control->GetIDsOfNames(IID_NULL, unknownNames, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
}

TEST_F(EditingInterfaceTest, WheelKeyAndFocusInputRaiseTheBracketEvents)
{
    UserControl1& uc = State();
    // The references point into the raise, so they are read inside it.
    std::vector<std::pair<short, short>> indexAndKind;
    // Reads the values while the raise runs; the copies kept in sink->calls would point at
    // variables that may be gone afterwards.
    sink->handler = [&](DISPID, std::vector<VARIANT*>& arguments) {
        ASSERT_EQ(arguments.size(), 2u);
        EXPECT_EQ(arguments[0]->vt, VT_BYREF | VT_I2);
        indexAndKind.emplace_back(*arguments[0]->piVal, *arguments[1]->piVal);
    };
    // LabelPEQ counts from 0, so this is the third band's marker, and the wheel over it must leave
    // Sel_Band at 2.
    auto [x, y] = CentreOf(uc.LabelPEQ(2));
    ASSERT_EQ(input->PostWheel(x, y, 120, 0), S_OK);
    ASSERT_EQ(input->Pump(), S_OK);
    EXPECT_EQ(uc.Sel_Band, 2);
    ASSERT_EQ(sink->calls.size(), 2u);
    EXPECT_EQ(sink->calls[0].member, Dispid::EditBegin);
    EXPECT_EQ(sink->calls[1].member, Dispid::EditEnd);
    const std::pair<short, short> wheelNotch { 2, 3 };
    // Begin and end of one bracket must carry the same index and kind.
    EXPECT_EQ(indexAndKind, (std::vector { wheelNotch, wheelNotch }));

    // The control gets the focus before the keys are posted, and the queue keeps that order. Tab
    // and Up then leave the ring visible and band index 2 at 0.5 dB.
    ASSERT_EQ(input->PostFocus(1), S_OK);
    ASSERT_EQ(input->PostKey(KeyCode::Tab, 0), S_OK);
    ASSERT_EQ(input->PostKey(KeyCode::Up, 0), S_OK);
    ASSERT_EQ(input->Pump(), S_OK);
    EXPECT_TRUE(uc.FocusRing.Visible());
    EXPECT_EQ(uc.Band_dB(0, 2), 0.5f);
    // The count grows from 2 to 4: three inputs, but one further bracket.
    ASSERT_EQ(sink->calls.size(), 4u);
    EXPECT_EQ(sink->calls[3].member, Dispid::EditEnd);

    // Valid key codes run from 1 to 9, so 0 and 10 are the nearest refused ones on either side.
    EXPECT_EQ(input->PostKey(static_cast<KeyCode>(0), 0), E_INVALIDARG);
    EXPECT_EQ(input->PostKey(static_cast<KeyCode>(10), 0), E_INVALIDARG);
    EXPECT_EQ(input->PostWheel(NAN, y, 120, 0), E_INVALIDARG);
    EXPECT_EQ(input->PostWheel(x, y, NAN, 0), E_INVALIDARG);
    // Starts as true, so the false below must come from the call.
    BOOL pending = 1;
    ASSERT_EQ(input->HasPendingInput(&pending), S_OK);
    EXPECT_FALSE(pending) << "refused input is not queued";
}

TEST_F(EditingInterfaceTest, TheEditingTypeLibraryDescribesTheSecondInterfaceAndItsEvents)
{
    ComPtr<ITypeLib> library = MakeTypeLibrary(UserControl1EditingTypeLibrary());
    EXPECT_EQ(library->GetTypeInfoCount(), 2u);
    ComPtr<ITypeInfo> properties;
    ASSERT_EQ(library->GetTypeInfoOfGuid(vandrel::IID__UserControl1Editing, properties.Put()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(properties->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->cFuncs, 2 * static_cast<int>(UserControl1EditingProperties().size())) << "a get and a put for each property";
    EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FDUAL);
    // The structure belongs to the type info that handed it out and goes back to that same object.
    properties->ReleaseTypeAttr(attributes);

    ComPtr<ITypeInfo> events;
    ASSERT_EQ(library->GetTypeInfoOfGuid(vandrel::DIID___UserControl1Editing, events.Put()), S_OK);
    for (MEMBERID member : { Dispid::EditBegin, Dispid::EditEnd }) {
        // Room for four names although three are expected, so a surplus parameter would show in
        // the count. GetNames puts the member's own name first and its parameters after it.
        BSTR names[4] = {};
        UINT count = 0;
        ASSERT_EQ(events->GetNames(member, names, 4, &count), S_OK);
        ASSERT_EQ(count, 3u);
        EXPECT_EQ(BstrView(names[0]), member == Dispid::EditBegin ? u"EditBegin" : u"EditEnd");
        EXPECT_EQ(BstrView(names[1]), u"Index");
        EXPECT_EQ(BstrView(names[2]), u"Kind");
        // The caller owns each returned BSTR and must free it.
        for (UINT i = 0; i < count; ++i)
            SysFreeString(names[i]);
    }
}

}

namespace vandrel::testing {

// GainScale: on the editing interface, off (the classic scale) by default;
// a code outside 0..3 is refused with the invalid-property-value error and
// nothing changes; a change notifies by its DISPID; a bag keeps it only off
// the classic scale, and a new control reads it back.
TEST_F(EditingInterfaceTest, GainScaleThroughTheEditingInterfaceAndTheBag)
{
    EXPECT_EQ(Dispid::GainScale, 0x68030042);
    SHORT scale = -1;
    ASSERT_EQ(editing->get_GainScale(&scale), S_OK);
    EXPECT_EQ(scale, 0);

    ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(control.As(persist), S_OK);
    auto classic = MakeObject<MemoryPropertyBag>();
    // The last argument, false, does not ask for all properties, so the control may leave out one
    // that stands at its default.
    ASSERT_EQ(persist->Save(classic.Get(), true, false), S_OK);
    EXPECT_EQ(classic->Entries().size(), 12u) << "a control that never zoomed saves the classic entries alone";

    auto notify = MakeObject<NotifySink>();
    // Connected before the refused puts, so the single entry expected below also shows that
    // neither of them sent a notice.
    DWORD notifyCookie = Advise(IID_IPropertyNotifySink, notify.Get());
    EXPECT_EQ(editing->put_GainScale(4), ControlErrorResult(380));
    EXPECT_EQ(editing->put_GainScale(-1), ControlErrorResult(380));
    EXPECT_EQ(State().Gain_Scale, 0);
    ASSERT_EQ(editing->put_GainScale(2), S_OK);
    EXPECT_EQ(notify->changed, std::vector<DISPID> { Dispid::GainScale });
    // TearDown disconnects only the editing sink, so the test undoes its own connection.
    Unadvise(IID_IPropertyNotifySink, notifyCookie);
    // The new scale must also reach the grid, whose top is now at 12 dB.
    EXPECT_EQ(State().Grid_TopdB, 12);

    auto bag = MakeObject<MemoryPropertyBag>();
    ASSERT_EQ(persist->Save(bag.Get(), true, false), S_OK);
    // The 12 classic entries plus one; the new entry comes last, behind the ones that were there
    // before.
    ASSERT_EQ(bag->Entries().size(), 13u);
    EXPECT_EQ(bag->Entries().back().first, u"GainScale");

    // A second control that never had a put, so the 2 read at the end can only come from the bag.
    // The local references to it are gone before TearDown counts objects.
    auto factory = MakeObject<ClassFactory>(CreateUserControl1);
    ComPtr<vandrel::_UserControl1Editing> loaded;
    ASSERT_EQ(factory->CreateInstance(nullptr, vandrel::IID__UserControl1Editing, loaded.PutVoid()), S_OK);
    ComPtr<IPersistPropertyBag> loader;
    ASSERT_EQ(loaded.As(loader), S_OK);
    ASSERT_EQ(loader->Load(bag.Get(), nullptr), S_OK);
    ASSERT_EQ(loaded->get_GainScale(&scale), S_OK);
    EXPECT_EQ(scale, 2);
}

}

namespace vandrel::testing {

TEST_F(EditingInterfaceTest, EdgeSlopesThroughTheEditingInterfaceAndByName)
{
    EXPECT_EQ(Dispid::LP_Slope, 0x68030043);
    EXPECT_EQ(Dispid::HP_Slope, 0x68030044);
    ASSERT_EQ(editing->put_LP_Slope(8), S_OK);
    SHORT code = 0;
    ASSERT_EQ(editing->get_LP_Slope(&code), S_OK);
    EXPECT_EQ(code, 8);
    // 8 was accepted as a slope code above; 9 is refused, with the same error as a bad GainScale.
    EXPECT_EQ(editing->put_HP_Slope(9), ControlErrorResult(380));

    std::u16string name = u"hp_slope";
    LPOLESTR names[] = { name.data() };
    DISPID id = 0;
    ASSERT_EQ(control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, Dispid::HP_Slope);
    ASSERT_EQ(Put(id, Variant::Integer(4)), S_OK);
    // The second index tells the edges apart: 1 holds the HP code and 0 the LP code. The
    // late-bound put of 4 must leave the earlier 8 alone.
    EXPECT_EQ(State().Edge_Type(0, 1), 4);
    EXPECT_EQ(State().Edge_Type(0, 0), 8);
    SHORT hlp = 0;
    ASSERT_EQ(control->get_HLP_Type(&hlp), S_OK);
    // The original HLP_Type returns neither code: with slopes 8 and 4 it reads 2.
    EXPECT_EQ(hlp, 2);
}

}
