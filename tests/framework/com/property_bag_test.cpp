// Saved settings across the component boundary: a container's bag and the
// control's view of it.

#include "framework/com/property_bag.h"
#include "framework/error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vandrel::com;
using vandrel::framework::PropertyType;
using vandrel::framework::PropertyValue;
using vandrel::framework::RuntimeError;

namespace {

// Exercises saved settings from both sides of the component boundary. The memory bag keeps
// VARIANTs under names that ignore case and converts them to the type a reader asks for.
// ComPropertyBag wraps such a bag, turning PropertyValue into VARIANT on writing and back on
// reading. When a stored value does not fit the wanted type, it throws a RuntimeError and, if
// given a log, reports the property there as well.
TEST(MemoryPropertyBag, KeepsValuesAndConvertsOnReading)
{
    auto bag = MakeObject<MemoryPropertyBag>();
    SHORT count = 6;
    VARIANT reference = IntegerReference(count);
    ASSERT_EQ(bag->Write(u"EQ_Number", &reference), S_OK);
    Variant text = Variant::String(u"grey");
    ASSERT_EQ(bag->Write(u"Name", &text), S_OK);
    count = 9;  // the bag took the value, not the reference

    Variant asStored;
    // The variant's type is left unset, so the stored type comes back unchanged: a VT_I2 holding
    // 6. The lower-case spelling must find the same entry.
    ASSERT_EQ(bag->Read(u"eq_number", &asStored, nullptr), S_OK);
    EXPECT_EQ(asStored.vt, VT_I2);
    EXPECT_EQ(asStored.iVal, 6);
    Variant asLong;
    // The type set before the call is the type requested, so the stored 16-bit 6 arrives widened
    // in lVal.
    asLong.vt = VT_I4;
    ASSERT_EQ(bag->Read(u"EQ_Number", &asLong, nullptr), S_OK);
    EXPECT_EQ(asLong.vt, VT_I4);
    EXPECT_EQ(asLong.lVal, 6);

    Variant name;
    ASSERT_EQ(bag->Read(u"Name", &name, nullptr), S_OK);
    EXPECT_EQ(BstrView(name.bstrVal), u"grey");
    Variant notNumber;
    notNumber.vt = VT_I2;
    // Three failures stay distinct: text that is no number, a name that was never written, and a
    // null name.
    EXPECT_EQ(bag->Read(u"Name", &notNumber, nullptr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(bag->Read(u"Missing", &notNumber, nullptr), E_INVALIDARG);
    EXPECT_EQ(bag->Read(nullptr, &notNumber, nullptr), E_POINTER);

    Variant replacement = Variant::Integer(7);
    ASSERT_EQ(bag->Write(u"EQ_NUMBER", &replacement), S_OK);
    // The third spelling of EQ_Number replaced its entry instead of adding one, so only it and
    // Name remain.
    EXPECT_EQ(bag->Entries().size(), 2u);
}

TEST(ComPropertyBag, ReadsAndWritesTheControlsValuesInTheContainersBag)
{
    auto container = MakeObject<MemoryPropertyBag>();
    ComPropertyBag bag(*container);
    bag.WriteProperty("EQ_Number", PropertyValue::OfInteger(6), PropertyValue::OfInteger(5));
    bag.WriteProperty("LP_Enable", PropertyValue::OfBoolean(-1), PropertyValue::OfBoolean(0));
    bag.WriteProperty("Net_BackColor", PropertyValue::OfColor(0x80000005), PropertyValue::OfColor(0x969696));
    // Values equal to their defaults are written too.
    bag.WriteProperty("dB_Max", PropertyValue::OfInteger(12), PropertyValue::OfInteger(12));
    EXPECT_EQ(container->Entries().size(), 4u);

    // The defaults passed here differ from the stored values, so a read that fell back to its
    // default would give 5 instead of 6 and fail.
    EXPECT_EQ(bag.ReadProperty("EQ_Number", PropertyValue::OfInteger(5)).integer, 6);
    EXPECT_EQ(bag.ReadProperty("LP_Enable", PropertyValue::OfBoolean(0)).boolean, -1);
    EXPECT_EQ(bag.ReadProperty("Net_BackColor", PropertyValue::OfColor(0)).color, 0x80000005u);
    // A name missing from the bag is no error: the caller's default comes back, type included.
    PropertyValue absent = bag.ReadProperty("HLP_Type", PropertyValue::OfInteger(0));
    EXPECT_EQ(absent.type, PropertyType::Integer);
    EXPECT_EQ(absent.integer, 0);

    Variant text = Variant::String(u"many");
    // Writing straight to the container bypasses ComPropertyBag's typing, which puts text where
    // the control expects a number.
    ASSERT_EQ(container->Write(u"EQ_Number", &text), S_OK);
    try {
        bag.ReadProperty("EQ_Number", PropertyValue::OfInteger(5));
        FAIL() << "text read as a number";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.code(), 380);
    }
    // 40000 fits the stored Long but exceeds 32767, so this is an overflow, code 6, and not the
    // type mismatch, code 380, seen above.
    Variant large = Variant::Long(40000);
    ASSERT_EQ(container->Write(u"dB_Max", &large), S_OK);
    try {
        bag.ReadProperty("dB_Max", PropertyValue::OfInteger(12));
        FAIL() << "40000 read as a 16-bit integer";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.code(), 6);
    }
}

// Records what the control reports to its container's error log.
class RecordingLog final : public Object<IErrorLog> {
public:
    // Adds one element to each of the three vectors per call, so one index describes one report. A
    // null name, exception or description is recorded as empty or 0 to keep them aligned.
    HRESULT AddError(LPCOLESTR propertyName, EXCEPINFO* exception) override
    {
        names.emplace_back(propertyName ? propertyName : u"");
        descriptions.emplace_back(exception && exception->bstrDescription ? BstrView(exception->bstrDescription) : u"");
        codes.push_back(exception ? exception->scode : 0);
        return S_OK;
    }
    std::vector<std::u16string> names, descriptions;
    std::vector<HRESULT> codes;
};

TEST(ComPropertyBag, AValueItCannotTakeIsReportedToTheLogByName)
{
    auto container = MakeObject<MemoryPropertyBag>();
    auto log = MakeObject<RecordingLog>();
    ComPropertyBag bag(*container, log.Get());
    // 1e30 is a number, only far beyond 16 bits, so it must be logged as overflow, while "blue" is
    // not a colour value at all and gives 380.
    Variant huge = Variant::Double(1e30);
    ASSERT_EQ(container->Write(u"EQ_Number", &huge), S_OK);
    Variant text = Variant::String(u"blue");
    ASSERT_EQ(container->Write(u"Net_BackColor", &text), S_OK);
    EXPECT_THROW(bag.ReadProperty("EQ_Number", PropertyValue::OfInteger(5)), RuntimeError);
    EXPECT_THROW(bag.ReadProperty("Net_BackColor", PropertyValue::OfColor(0)), RuntimeError);
    // Each failed read both throws and leaves exactly one log entry, in the order of the reads.
    ASSERT_EQ(log->names.size(), 2u);
    EXPECT_EQ(log->names[0], u"EQ_Number");
    EXPECT_EQ(log->codes[0], ControlErrorResult(6));
    EXPECT_EQ(log->descriptions[0], u"Overflow: property \"EQ_Number\" is out of range");
    EXPECT_EQ(log->names[1], u"Net_BackColor");
    EXPECT_EQ(log->codes[1], ControlErrorResult(380));
    EXPECT_NE(log->descriptions[1].find(u"Net_BackColor"), std::u16string::npos);
}

}
