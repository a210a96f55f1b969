// Saved settings through IPersistPropertyBag: a round trip through a
// container's bag, and bags the control cannot use.

#include "control_fixture.h"
#include "framework/com/property_bag.h"

namespace vandrel::testing {
namespace {

// A bag that refuses every write and reads nothing.
class RefusingBag final : public Object<IPropertyBag> {
public:
    // Saves a control's settings to a property bag, loads them into others and checks what a load
    // leaves behind. MemoryPropertyBag carries values between controls, and its entries are
    // inspected directly to pin the names and stored forms. RefusingBag stands at the other
    // extreme: its failed reads count as absent entries, while its failed writes fail the save. A
    // load takes effect as a whole, so after a bad entry the control still has its earlier
    // settings.
    HRESULT Read(LPCOLESTR, VARIANT*, IErrorLog*) override { return E_INVALIDARG; }
    HRESULT Write(LPCOLESTR, VARIANT*) override { return E_FAIL; }
};

// Names come in the bag's own order, so comparing the list also pins the order of the entries.
std::vector<std::u16string> NamesIn(const MemoryPropertyBag& bag)
{
    std::vector<std::u16string> names;
    for (const auto& [name, value] : bag.Entries())
        names.push_back(name);
    return names;
}

// Converts a copy to VT_I4, so callers check the number and not the type it was stored as. The
// name must match exactly; a missing one fails the test and returns 0.
LONG StoredLong(const MemoryPropertyBag& bag, std::u16string_view name)
{
    for (const auto& [entry, value] : bag.Entries()) {
        if (entry == name) {
            Variant converted;
            EXPECT_EQ(VariantChangeType(&converted, &value, 0, VT_I4), S_OK);
            return converted.lVal;
        }
    }
    ADD_FAILURE() << "no entry";
    return 0;
}

TEST_F(ControlTest, SavedSettingsLoadIntoANewControl)
{
    ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(control.As(persist), S_OK);
    CLSID classId {};
    ASSERT_EQ(persist->GetClassID(&classId), S_OK);
    EXPECT_EQ(classId, vandrel::CLSID_UserControl1);
    EXPECT_EQ(persist->InitNew(), S_OK);

    ASSERT_EQ(control->put_EQ_Number(9), S_OK);
    ASSERT_EQ(control->put_HLP_Type(2), S_OK);
    ASSERT_EQ(control->put_Net_BackColor(0x445566), S_OK);
    ASSERT_EQ(control->put_LP_Enable(VARIANT_TRUE), S_OK);
    ASSERT_EQ(control->put_dB_Max(6), S_OK);
    ASSERT_EQ(control->put_EQ_F(777), S_OK);  // band parameters are not saved

    auto bag = MakeObject<MemoryPropertyBag>();
    // Five of the saved properties were changed above, yet all twelve are written: settings still
    // at their defaults go into the bag too.
    ASSERT_EQ(persist->Save(bag.Get(), true, false), S_OK);
    EXPECT_EQ(NamesIn(*bag),
        (std::vector<std::u16string> { u"EQ_Number", u"Net_BackColor", u"Curve_BackColor", u"dBF_BackColor",
            u"BackColor1", u"BackColor2", u"HP_Enable", u"LP_Enable", u"dB_Max", u"dB_Min", u"Number_BackColor",
            u"HLP_Type" }));
    EXPECT_EQ(StoredLong(*bag, u"EQ_Number"), 9);
    EXPECT_EQ(StoredLong(*bag, u"HLP_Type"), 3) << "the slope code is saved, not the property";
    // VARIANT_TRUE is -1, and converting it to an integer keeps that value.
    EXPECT_EQ(StoredLong(*bag, u"LP_Enable"), -1);

    auto factory = MakeObject<ClassFactory>(CreateUserControl1);
    ComPtr<vandrel::_UserControl1> loaded;
    ASSERT_EQ(factory->CreateInstance(nullptr, vandrel::IID__UserControl1, loaded.PutVoid()), S_OK);
    ComPtr<IPersistPropertyBag> loader;
    ASSERT_EQ(loaded.As(loader), S_OK);
    // A read always tells the host that Number_BackColor changed.
    auto notify = MakeObject<NotifySink>();
    {
        // The container and the connection point are released at the end of this block; the
        // connection itself stays, so the sink hears the load that follows.
        ComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(loaded.As(container), S_OK);
        ComPtr<IConnectionPoint> point;
        ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, point.Put()), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(notify.Get(), &cookie), S_OK);
    }
    ASSERT_EQ(loader->Load(bag.Get(), nullptr), S_OK);
    // The list is compared whole: a load that also announced EQ_Number, which changes from 6 to 9,
    // would fail here.
    EXPECT_EQ(notify->changed, std::vector<DISPID> { Dispid::Number_BackColor });

    SHORT count = 0, type = 0, limit = 0;
    OLE_COLOR grid = 0;
    VARIANT_BOOL lowPass = 0;
    float frequency = 0;
    ASSERT_EQ(loaded->get_EQ_Number(&count), S_OK);
    ASSERT_EQ(loaded->get_HLP_Type(&type), S_OK);
    ASSERT_EQ(loaded->get_Net_BackColor(&grid), S_OK);
    ASSERT_EQ(loaded->get_LP_Enable(&lowPass), S_OK);
    ASSERT_EQ(loaded->get_dB_Max(&limit), S_OK);
    ASSERT_EQ(loaded->get_EQ_F(&frequency), S_OK);
    EXPECT_EQ(count, 9);
    // The stored code 3 comes back as property value 2, so loading has to undo the mapping that
    // saving applied.
    EXPECT_EQ(type, 2);
    EXPECT_EQ(grid, 0x445566u);
    EXPECT_EQ(lowPass, VARIANT_TRUE);
    EXPECT_EQ(limit, 6);
    // The 777 set on the first control did not travel; the new control has its initial frequency.
    EXPECT_EQ(frequency, 100.0f);
}

TEST_F(ControlTest, AnEmptyBagLoadsTheDefaults)
{
    ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(control.As(persist), S_OK);
    auto bag = MakeObject<MemoryPropertyBag>();
    ASSERT_EQ(persist->Load(bag.Get(), nullptr), S_OK);
    // An absent entry gives 5, not the 6 a newly created control starts with, so this also shows
    // that the load replaced the initial value.
    EXPECT_EQ(Get(Dispid::EQ_Number).iVal, 5);
    EXPECT_EQ(Get(Dispid::BackColor2).lVal, 0x000096);
    EXPECT_EQ(Get(Dispid::dB_Min).iVal, -24);
}

TEST_F(ControlTest, ABagItCannotUseFailsTheCallAndLeavesTheControlAsItWas)
{
    ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(control.As(persist), S_OK);
    ASSERT_EQ(control->put_Net_BackColor(0x010203), S_OK);

    struct Garbage {
        const char16_t* name;
        Variant value;
        LONG error;
    };
    // Text that is no number or colour gives error 380; 100000 does not fit 16 bits and gives
    // error 6, overflow.
    const Garbage cases[] = {
        { u"EQ_Number", Variant::String(u"many"), 380 },
        { u"dB_Max", Variant::Long(100000), 6 },
        { u"Curve_BackColor", Variant::String(u"red"), 380 },
    };
    for (const auto& garbage : cases) {
        auto bag = MakeObject<MemoryPropertyBag>();
        Variant grid = Variant::Long(0x999999);
        // A valid colour sits beside the bad entry in each bag. Were values applied as they are
        // read, 0x999999 could be left in the control.
        ASSERT_EQ(bag->Write(u"Net_BackColor", &grid), S_OK);
        // Write takes a pointer to a non-const VARIANT, so the const table entry is copied first.
        Variant value = garbage.value;
        ASSERT_EQ(bag->Write(garbage.name, &value), S_OK);
        EXPECT_EQ(persist->Load(bag.Get(), nullptr), ControlErrorResult(garbage.error));
        // Still the count from creation: not the bad value, and not the 5 that an absent entry
        // would give.
        EXPECT_EQ(Get(Dispid::EQ_Number).iVal, 6);
        EXPECT_EQ(Get(Dispid::Net_BackColor).lVal, 0x010203) << "an entry read before the bad one was applied";
    }

    // Still usable.
    ASSERT_EQ(control->put_EQ_Number(3), S_OK);
    EXPECT_EQ(Get(Dispid::EQ_Number).iVal, 3);

    auto refusing = MakeObject<RefusingBag>();
    // The bag's own E_FAIL does not reach the caller; a refused write is reported as error 380.
    EXPECT_EQ(persist->Save(refusing.Get(), true, false), ControlErrorResult(380));
    EXPECT_EQ(persist->Load(refusing.Get(), nullptr), S_OK) << "a bag that holds nothing gives the defaults";
    EXPECT_EQ(persist->Load(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(persist->Save(nullptr, true, false), E_POINTER);
    EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
}

}
}
