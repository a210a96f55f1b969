// The control's properties through the component boundary: Invoke with the
// coercions and errors a host meets, names, and the dual accessors.

#include "control/properties.h"
#include "control_fixture.h"

#include <cmath>
#include <cstring>

namespace vandrel::testing {
namespace {

using ::testing::TestWithParam;

// Drives the control as a host does, through Invoke, GetIDsOfNames and the dual accessors, and
// reads values back to see what was stored. A put by Invoke passes two stages: the argument is
// coerced to the property's type, then the property clamps, stores or refuses it. A failure in the
// first reports the argument's index, one in the second fills EXCEPINFO. Two parameter tables
// cover puts that succeed and puts that fail, each case on its own fixture, and some tests write
// State() directly to reach values no put can store.
TEST_F(ControlTest, CreationRunsInitializeAndAnswersItsInterfaces)
{
    EXPECT_EQ(Get(Dispid::EQ_Number).iVal, 6);
    EXPECT_EQ(Get(Dispid::Draw_Enble).boolVal, VARIANT_TRUE);
    // The index counts from 0, so 14 is the fifteenth label; it exists although the control starts
    // with 6 bands.
    EXPECT_EQ(State().LabelPEQ(14).Caption(), "15");

    ComPtr<IUnknown> identity;
    // COM tells objects apart by their IUnknown pointer, so a query for it must give the same
    // pointer from whichever interface it starts.
    ASSERT_EQ(control->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
    for (const IID& iid : { IID_IDispatch, vandrel::IID__UserControl1, IID_IConnectionPointContainer,
             IID_IPersist, IID_IPersistPropertyBag, IID_IEmbeddedControl }) {
        ComPtr<IUnknown> answer;
        ASSERT_EQ(control->QueryInterface(iid, answer.PutVoid()), S_OK);
        ComPtr<IUnknown> sameIdentity;
        ASSERT_EQ(answer->QueryInterface(IID_IUnknown, sameIdentity.PutVoid()), S_OK);
        EXPECT_EQ(sameIdentity.Get(), identity.Get());
    }

    // Starts as its own address, a value that is not null, so that the failed query can be seen to
    // clear it.
    void* answer = &answer;
    EXPECT_EQ(control->QueryInterface(vandrel::DIID___UserControl1, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(control->QueryInterface(IID_IClassFactory, nullptr), E_POINTER);
}

TEST(ControlFactory, RefusesAggregationAndNullOutput)
{
    // Read before the block and again after it, when the factory and the outer object have been
    // released; a control left over from a refused creation would raise the count.
    LONG before = Module::ObjectCount();
    {
        auto factory = MakeObject<ClassFactory>(CreateUserControl1);
        auto outer = MakeObject<NotifySink>();
        void* object = &object;
        EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
        // The output was cleared by the call before, so here the status and the object count carry
        // the check: a control made for this request must be gone again.
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(CreateUserControl1(IID_IUnknown, nullptr), E_POINTER);
    }
    EXPECT_EQ(Module::ObjectCount(), before);
}

// A put through Invoke and what a get then returns.
struct PutCase {
    // Also becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    DISPID member;
    // A plain VARIANT frees nothing, so it may hold only types that own no memory, such as those
    // OfType makes.
    VARIANT value;
    VARTYPE readType;
    // A double holds each 16-bit, 32-bit and float value exactly, so one field serves all the read
    // types.
    double read;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const PutCase& c) { return out << c.name; }

// Casts the value to the field that the type selects. The rest of the VARIANT is zero, and a type
// not listed fails the test.
VARIANT OfType(VARTYPE type, double value)
{
    VARIANT v {};
    v.vt = type;
    switch (type) {
    case VT_I2: v.iVal = static_cast<SHORT>(value); break;
    case VT_I4: v.lVal = static_cast<LONG>(value); break;
    case VT_R4: v.fltVal = static_cast<float>(value); break;
    case VT_R8: v.dblVal = value; break;
    case VT_BOOL: v.boolVal = static_cast<VARIANT_BOOL>(value); break;
    default: ADD_FAILURE() << "no such case type";
    }
    return v;
}

// Covers the types the properties are read as. Any other type fails the test, and the NAN returned
// equals nothing, so the caller's comparison fails as well.
double ValueOf(const VARIANT& v)
{
    switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_R4: return v.fltVal;
    case VT_BOOL: return v.boolVal;
    }
    ADD_FAILURE() << "unexpected type " << v.vt;
    return NAN;
}

class PutThroughInvoke : public ControlTest, public ::testing::WithParamInterface<PutCase> { };

TEST_P(PutThroughInvoke, CoercesStoresAndReadsBack)
{
    const PutCase& c = GetParam();
    Variant value;
    // The case is const and shared, so the put gets a copy that it owns.
    ASSERT_EQ(VariantCopy(&value, &c.value), S_OK);
    ASSERT_EQ(Put(c.member, value), S_OK);
    Variant read = Get(c.member);
    EXPECT_EQ(read.vt, c.readType);
    // Compared exactly, which works because the float cases, such as 1000.5 and -7.25, have exact
    // binary forms.
    EXPECT_EQ(ValueOf(read), c.read);
}

// Halves round to the even neighbour: 1234.5 becomes 1234 and 2.5 becomes 2, while 150.6 becomes
// 151. Clamping follows coercion, so 20 bands become 15, and index 9 becomes 6, the band count at
// creation. Colours accept the unsigned 32-bit range and read back signed: 4294967295 is
// 0xFFFFFFFF, read as -1, and 2147483663 is 0x8000000F. Any nonzero number put to a boolean reads
// back as -1.
INSTANTIATE_TEST_SUITE_P(Properties, PutThroughInvoke,
    ::testing::Values(
        PutCase { "EQ_Number_I4_clamped", Dispid::EQ_Number, OfType(VT_I4, 20), VT_I2, 15 },
        PutCase { "EQ_F_R8_to_R4", Dispid::EQ_F, OfType(VT_R8, 1000.5), VT_R4, 1000.5 },
        PutCase { "EQ_Q_I2_to_R4", Dispid::EQ_Q, OfType(VT_I2, 3), VT_R4, 3 },
        PutCase { "EQ_dB_R4", Dispid::EQ_dB, OfType(VT_R4, -7.25), VT_R4, -7.25 },
        PutCase { "EQ_Index_clamped_to_count", Dispid::EQ_Index, OfType(VT_I2, 9), VT_I2, 6 },
        PutCase { "LP_F_R4_rounds_half_even", Dispid::LP_F, OfType(VT_R4, 1234.5), VT_I2, 1234 },
        PutCase { "HP_F_R8_rounds", Dispid::HP_F, OfType(VT_R8, 150.6), VT_I2, 151 },
        PutCase { "dB_Max_clamped", Dispid::dB_Max, OfType(VT_I4, 30), VT_I2, 18 },
        PutCase { "dB_Min_clamped", Dispid::dB_Min, OfType(VT_I2, -40), VT_I2, -24 },
        PutCase { "HLP_Type_R8_2_5_is_2", Dispid::HLP_Type, OfType(VT_R8, 2.5), VT_I2, 2 },
        PutCase { "HLP_Type_1", Dispid::HLP_Type, OfType(VT_I2, 1), VT_I2, 1 },
        PutCase { "HP_Enable_I4_1_is_true", Dispid::HP_Enable, OfType(VT_I4, 1), VT_BOOL, -1 },
        PutCase { "LP_Enable_bool", Dispid::LP_Enable, OfType(VT_BOOL, -1), VT_BOOL, -1 },
        PutCase { "Draw_Enble_false", Dispid::Draw_Enble, OfType(VT_BOOL, 0), VT_BOOL, 0 },
        PutCase { "Net_BackColor_I4", Dispid::Net_BackColor, OfType(VT_I4, 0x123456), VT_I4, 0x123456 },
        PutCase { "BackColor2_unsigned_R8", Dispid::BackColor2, OfType(VT_R8, 4294967295.0), VT_I4, -1 },
        PutCase { "BackColor1_system_colour", Dispid::BackColor1, OfType(VT_R8, 2147483663.0), VT_I4,
            static_cast<double>(static_cast<LONG>(0x8000000Fu)) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlTest, PutCoercesTextArguments)
{
    // 1234.25 has an exact float form, so the text conversion can be checked for equality.
    ASSERT_EQ(Put(Dispid::EQ_F, Variant::String(u"1234.25")), S_OK);
    EXPECT_EQ(Get(Dispid::EQ_F).fltVal, 1234.25f);
    ASSERT_EQ(Put(Dispid::dB_Min, Variant::String(u"-12")), S_OK);
    EXPECT_EQ(Get(Dispid::dB_Min).iVal, -12);

    // By reference, as script hosts pass their variables.
    SHORT count = 3;
    // The argument refers to count itself, which therefore has to outlive the call.
    ASSERT_EQ(Put(Dispid::EQ_Number, IntegerReference(count)), S_OK);
    EXPECT_EQ(Get(Dispid::EQ_Number).iVal, 3);
}

// A put that fails leaves what was stored.
struct BadPut {
    const char* name;
    DISPID member;
    // Called once inside the test, so the text cases allocate their strings there and not while
    // the table is registered.
    std::function<Variant()> value;
    HRESULT status;
    // Left 0 in the other cases, where it is not looked at.
    LONG errorNumber;  // for DISP_E_EXCEPTION
};

std::ostream& operator<<(std::ostream& out, const BadPut& c) { return out << c.name; }

class BadPutThroughInvoke : public ControlTest, public ::testing::WithParamInterface<BadPut> { };

TEST_P(BadPutThroughInvoke, FailsAndKeepsTheValue)
{
    const BadPut& c = GetParam();
    // Read before the put, so the check holds whatever the property's initial value is.
    Variant before = Get(c.member);
    EXCEPINFO exception {};
    // 99 is no valid index here; a coercion failure must replace it with 0, the position of the
    // single argument.
    UINT argumentError = 99;
    EXPECT_EQ(Put(c.member, c.value(), &exception, &argumentError), c.status);
    // An exception comes from the property itself, after coercion succeeded; any other status
    // blames the argument.
    if (c.status == DISP_E_EXCEPTION) {
        EXPECT_EQ(exception.scode, ControlErrorResult(c.errorNumber));
        EXPECT_FALSE(BstrView(exception.bstrDescription).empty());
        EXPECT_EQ(BstrView(exception.bstrSource), u"Vandrel");
        // Invoke hands these strings to the caller, who has to free them.
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    } else {
        EXPECT_EQ(argumentError, 0u);
    }
    Variant after = Get(c.member);
    EXPECT_EQ(after.vt, before.vt);
    // Compares the eight bytes of the value and not the number, so even a change of sign on a zero
    // would show.
    EXPECT_EQ(std::memcmp(&after.llVal, &before.llVal, sizeof after.llVal), 0);
}

// 32767.5 lies halfway and rounds to the even 32768, one past the 16-bit limit. -3e9 is below
// -2147483648, the lowest 32-bit value. -1 fits 16 bits, so it passes coercion and is refused by
// the property with error 380; that is the one case here that reports an exception.
INSTANTIATE_TEST_SUITE_P(Properties, BadPutThroughInvoke,
    ::testing::Values(
        BadPut { "EQ_Number_beyond_16_bits", Dispid::EQ_Number, [] { return Variant::Long(40000); }, DISP_E_OVERFLOW, 0 },
        BadPut { "LP_F_beyond_16_bits", Dispid::LP_F, [] { return Variant::Double(32767.5); }, DISP_E_OVERFLOW, 0 },
        BadPut { "EQ_F_beyond_float", Dispid::EQ_F, [] { return Variant::Double(1e300); }, DISP_E_OVERFLOW, 0 },
        BadPut { "EQ_Q_text_not_a_number", Dispid::EQ_Q, [] { return Variant::String(u"abc"); }, DISP_E_TYPEMISMATCH, 0 },
        BadPut { "Net_BackColor_negative_beyond_32_bits", Dispid::Net_BackColor,
            [] { return Variant::Double(-3e9); }, DISP_E_OVERFLOW, 0 },
        BadPut { "EQ_Number_negative_refused", Dispid::EQ_Number, [] { return Variant::Integer(-1); },
            DISP_E_EXCEPTION, 380 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlTest, RunTimeErrorOfAGetReachesTheHost)
{
    // Written straight into the state, because a put goes through 16 bits and could not store
    // 40000. The state keeps a float, so the value overflows when the get narrows it.
    State().Edge_F(0, 0) = 40000;

    EXCEPINFO exception {};
    HRESULT status = S_OK;
    Get(Dispid::LP_F, &status, &exception);
    EXPECT_EQ(status, DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, ControlErrorResult(6));
    // Automation uses either wCode or scode for the error; here scode carries it, so wCode must be
    // zero.
    EXPECT_EQ(exception.wCode, 0);
    EXPECT_EQ(BstrView(exception.bstrDescription), u"Overflow");
    EXPECT_EQ(BstrView(exception.bstrSource), u"Vandrel");
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);

    SHORT value = 123;
    EXPECT_EQ(control->get_LP_F(&value), ControlErrorResult(6));
    // A get that fails leaves the caller's variable as it was.
    EXPECT_EQ(value, 123);
    EXPECT_EQ(State().Edge_F(0, 0), 40000.0f);

    // Without EXCEPINFO the status is the error's own.
    Variant result;
    DISPPARAMS none { nullptr, nullptr, 0, 0 };
    EXPECT_EQ(control->Invoke(Dispid::LP_F, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
        ControlErrorResult(6));
}

TEST_F(ControlTest, InvokeRejectsMalformedCalls)
{
    Variant result;
    DISPPARAMS none { nullptr, nullptr, 0, 0 };
    // Passes null for both error outputs, so each refusal has to be told by the returned status.
    auto invoke = [&](DISPID member, const IID& iid, WORD flags, DISPPARAMS* parameters, VARIANT* out) {
        return control->Invoke(member, iid, 0, flags, parameters, out, nullptr, nullptr);
    };
    // A DISPID that matches no property.
    EXPECT_EQ(invoke(0x68030002, IID_NULL, DISPATCH_PROPERTYGET, &none, &result), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(invoke(DISPID_VALUE, IID_NULL, DISPATCH_PROPERTYGET, &none, &result), DISP_E_MEMBERNOTFOUND)
        << "no property is the default member";
    EXPECT_EQ(invoke(Dispid::PEQOUT, IID_NULL, DISPATCH_METHOD, &none, &result), DISP_E_MEMBERNOTFOUND);
    // The IID argument of Invoke is reserved and must be IID_NULL.
    EXPECT_EQ(invoke(Dispid::EQ_F, IID_IDispatch, DISPATCH_PROPERTYGET, &none, &result), DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(invoke(Dispid::EQ_F, IID_NULL, DISPATCH_PROPERTYGET, nullptr, &result), E_POINTER);
    EXPECT_EQ(invoke(Dispid::EQ_F, IID_NULL, DISPATCH_PROPERTYGET, &none, nullptr), E_POINTER);
    EXPECT_EQ(invoke(Dispid::EQ_F, IID_NULL, DISPATCH_METHOD, &none, &result), DISP_E_MEMBERNOTFOUND);
    // Script hosts that cannot tell a call from a read set both flags; the get flag is enough for
    // the property to answer, while the method flag alone is refused above.
    EXPECT_EQ(invoke(Dispid::EQ_F, IID_NULL, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result), S_OK);

    VARIANT two[2] = { OfType(VT_I2, 1), OfType(VT_I2, 2) };
    DISPID named = DISPID_PROPERTYPUT;
    // A put names its new value DISPID_PROPERTYPUT; that name is right here, so the count of two
    // is what is refused.
    DISPPARAMS twoArguments { two, &named, 2, 1 };
    EXPECT_EQ(invoke(Dispid::EQ_F, IID_NULL, DISPATCH_PROPERTYPUT, &twoArguments, nullptr), DISP_E_BADPARAMCOUNT);
    // One argument without the name: too few for a put, which needs the named value, and one too
    // many for a get.
    DISPPARAMS unnamed { two, nullptr, 1, 0 };
    EXPECT_EQ(invoke(Dispid::EQ_F, IID_NULL, DISPATCH_PROPERTYPUT, &unnamed, nullptr), DISP_E_PARAMNOTOPTIONAL);
    EXPECT_EQ(invoke(Dispid::EQ_F, IID_NULL, DISPATCH_PROPERTYGET, &unnamed, &result), DISP_E_BADPARAMCOUNT);
    // The counts promise an argument but the array is null, which must be caught before it is
    // read.
    DISPPARAMS missing { nullptr, &named, 1, 1 };
    EXPECT_EQ(invoke(Dispid::EQ_F, IID_NULL, DISPATCH_PROPERTYPUT, &missing, nullptr), E_INVALIDARG);
    VARIANT object {};
    // An object reference, here null, has no number to coerce to. The test asks for a failure
    // without fixing which one.
    object.vt = VT_UNKNOWN;
    DISPPARAMS objectArgument { &object, &named, 1, 1 };
    EXPECT_TRUE(FAILED(invoke(Dispid::EQ_F, IID_NULL, DISPATCH_PROPERTYPUT, &objectArgument, nullptr)));
    // None of the refused puts above reached the stored frequency.
    EXPECT_EQ(Get(Dispid::EQ_F).fltVal, 100.0f);
}

TEST_F(ControlTest, NamesResolveWithoutCaseToTheHeadersDispids)
{
    const std::pair<const char16_t*, DISPID> names[] = {
        { u"EQ_Number", Dispid::EQ_Number },
        { u"dBF_BackColor", Dispid::dBF_BackColor },
        { u"Number_BackColor", Dispid::Number_BackColor },
        { u"Net_BackColor", Dispid::Net_BackColor },
        { u"Curve_BackColor", Dispid::Curve_BackColor },
        { u"BackColor1", Dispid::BackColor1 },
        { u"BackColor2", Dispid::BackColor2 },
        { u"EQ_Index", Dispid::EQ_Index },
        { u"EQ_F", Dispid::EQ_F },
        { u"EQ_Q", Dispid::EQ_Q },
        { u"EQ_dB", Dispid::EQ_dB },
        { u"EQ_Type", Dispid::EQ_Type },
        { u"HP_F", Dispid::HP_F },
        { u"LP_F", Dispid::LP_F },
        { u"LP_Enable", Dispid::LP_Enable },
        { u"HP_Enable", Dispid::HP_Enable },
        { u"dB_Max", Dispid::dB_Max },
        { u"dB_Min", Dispid::dB_Min },
        { u"LP_Max", Dispid::LP_Max },
        { u"HP_Max", Dispid::HP_Max },
        { u"LP_Min", Dispid::LP_Min },
        { u"HP_Min", Dispid::HP_Min },
        { u"HLP_Type", Dispid::HLP_Type },
        { u"Draw_Enble", Dispid::Draw_Enble },
    };
    // Ties this list to the control's own table: adding or removing a property there fails here
    // until the list follows.
    ASSERT_EQ(std::size(names), UserControl1Properties().size());
    // Changes ASCII letters only, whose cases lie 32 apart: q is 113 and Q is 81. Digits and
    // underscores stay.
    auto folded = [](std::u16string text, bool upper) {
        for (auto& c : text) {
            if (upper && c >= u'a' && c <= u'z')
                c = static_cast<char16_t>(c - 32);
            else if (!upper && c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + 32);
        }
        return text;
    };
    for (auto [name, dispid] : names) {
        for (std::u16string spelling : { std::u16string(name), folded(name, true), folded(name, false) }) {
            // GetIDsOfNames takes non-const text, so each spelling is a string of its own and not
            // the literal.
            LPOLESTR text = spelling.data();
            DISPID id = 0;
            EXPECT_EQ(control->GetIDsOfNames(IID_NULL, &text, 1, 0, &id), S_OK);
            EXPECT_EQ(id, dispid);
        }
    }

    // The property's name is Draw_Enble, so the usual spelling is unknown, and an event's name is
    // not found among the properties.
    std::u16string misspelt = u"Draw_Enable", event = u"PEQOUT";
    LPOLESTR text = nullptr;
    DISPID id = 0;
    for (auto* unknown : { &misspelt, &event }) {
        text = unknown->data();
        EXPECT_EQ(control->GetIDsOfNames(IID_NULL, &text, 1, 0, &id), DISP_E_UNKNOWNNAME);
        EXPECT_EQ(id, DISPID_UNKNOWN);
    }
    // The text still points at the last name tried, so the pointer is good and the IID is the
    // reason for the refusal.
    EXPECT_EQ(control->GetIDsOfNames(IID_IDispatch, &text, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(control->GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id), E_POINTER);
}

TEST_F(ControlTest, EachDualAccessorReachesItsOwnProperty)
{
    // Distinct values, none clamped: a pair wired to another DISPID shows.
    ASSERT_EQ(control->put_EQ_Number(3), S_OK);
    ASSERT_EQ(control->put_dBF_BackColor(0x010203), S_OK);
    ASSERT_EQ(control->put_Number_BackColor(0x020304), S_OK);
    ASSERT_EQ(control->put_Net_BackColor(0x030405), S_OK);
    ASSERT_EQ(control->put_Curve_BackColor(0x040506), S_OK);
    ASSERT_EQ(control->put_BackColor1(0x050607), S_OK);
    ASSERT_EQ(control->put_BackColor2(0x060708), S_OK);
    // Index 2 is within the 3 bands set first; with a count below 2 it would be clamped and the
    // value read back would differ.
    ASSERT_EQ(control->put_EQ_Index(2), S_OK);
    ASSERT_EQ(control->put_EQ_F(1500.5f), S_OK);
    ASSERT_EQ(control->put_EQ_Q(2.5f), S_OK);
    ASSERT_EQ(control->put_EQ_dB(-3.5f), S_OK);
    ASSERT_EQ(control->put_EQ_Type(1), S_OK);
    ASSERT_EQ(control->put_HP_F(150), S_OK);
    ASSERT_EQ(control->put_LP_F(9000), S_OK);
    ASSERT_EQ(control->put_LP_Enable(VARIANT_TRUE), S_OK);
    ASSERT_EQ(control->put_HP_Enable(VARIANT_TRUE), S_OK);
    ASSERT_EQ(control->put_dB_Max(10), S_OK);
    ASSERT_EQ(control->put_dB_Min(-20), S_OK);
    // The limits follow the frequencies and enclose them: 9000 lies between 25 and 19000, and 150
    // between 30 and 18000, so neither has to move.
    ASSERT_EQ(control->put_LP_Max(19000), S_OK);
    ASSERT_EQ(control->put_HP_Max(18000), S_OK);
    ASSERT_EQ(control->put_LP_Min(25), S_OK);
    ASSERT_EQ(control->put_HP_Min(30), S_OK);
    ASSERT_EQ(control->put_HLP_Type(2), S_OK);
    // The control starts with VARIANT_TRUE, so false is the value that shows the put arrived.
    ASSERT_EQ(control->put_Draw_Enble(VARIANT_FALSE), S_OK);

    const std::pair<DISPID, double> expected[] = {
        { Dispid::EQ_Number, 3 },
        { Dispid::dBF_BackColor, 0x010203 },
        { Dispid::Number_BackColor, 0x020304 },
        { Dispid::Net_BackColor, 0x030405 },
        { Dispid::Curve_BackColor, 0x040506 },
        { Dispid::BackColor1, 0x050607 },
        { Dispid::BackColor2, 0x060708 },
        { Dispid::EQ_Index, 2 },
        { Dispid::EQ_F, 1500.5 },
        { Dispid::EQ_Q, 2.5 },
        { Dispid::EQ_dB, -3.5 },
        { Dispid::EQ_Type, 1 },
        { Dispid::HP_F, 150 },
        { Dispid::LP_F, 9000 },
        { Dispid::LP_Enable, -1 },
        { Dispid::HP_Enable, -1 },
        { Dispid::dB_Max, 10 },
        { Dispid::dB_Min, -20 },
        { Dispid::LP_Max, 19000 },
        { Dispid::HP_Max, 18000 },
        { Dispid::LP_Min, 25 },
        { Dispid::HP_Min, 30 },
        { Dispid::HLP_Type, 2 },
        { Dispid::Draw_Enble, 0 },
    };
    // Written by accessor but read by DISPID: reading through the accessors alone would miss a put
    // and a get wired to the same wrong property.
    for (auto [dispid, value] : expected)
        EXPECT_EQ(ValueOf(Get(dispid)), value) << std::hex << dispid;

    // The getters are then called directly, one for each value type: short, colour, float and
    // boolean.
    SHORT count = 0;
    OLE_COLOR colour = 0;
    float gain = 0;
    VARIANT_BOOL enabled = 0;
    EXPECT_EQ(control->get_EQ_Number(&count), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(control->get_BackColor2(&colour), S_OK);
    EXPECT_EQ(colour, 0x060708u);
    EXPECT_EQ(control->get_EQ_dB(&gain), S_OK);
    EXPECT_EQ(gain, -3.5f);
    EXPECT_EQ(control->get_HP_Enable(&enabled), S_OK);
    EXPECT_EQ(enabled, VARIANT_TRUE);
}

TEST_F(ControlTest, DualAccessorsPassFloatBitsAndReportErrors)
{
    // Negative zero, a subnormal and the float just above -24 would be altered by a detour through
    // text, by flushing small values to zero or by rounding.
    for (float value : { -0.0f, 1e-40f, 12.345678f, std::nextafter(-24.0f, 0.0f) }) {
        ASSERT_EQ(control->put_EQ_dB(value), S_OK);
        float back = 0;
        ASSERT_EQ(control->get_EQ_dB(&back), S_OK);
        // The bytes are compared because -0.0f == 0.0f would hide a lost sign.
        EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << value;
    }

    // A redraw that fails fails the put after the value was stored.
    EXPECT_EQ(control->put_EQ_Q(0), ControlErrorResult(11));
    float q = 1;
    EXPECT_EQ(control->get_EQ_Q(&q), S_OK);
    // The variable held 1 before the get, so 0 proves that the failed put kept its value.
    EXPECT_EQ(q, 0.0f);

    // Unlike the zero Q above, a negative count is refused before anything is stored, so the count
    // stays 6.
    EXPECT_EQ(control->put_EQ_Number(-1), ControlErrorResult(380));
    SHORT count = 0;
    EXPECT_EQ(control->get_EQ_Number(&count), S_OK);
    EXPECT_EQ(count, 6);

    // The null check is tried on one getter of each value type.
    EXPECT_EQ(control->get_EQ_Number(nullptr), E_POINTER);
    EXPECT_EQ(control->get_EQ_F(nullptr), E_POINTER);
    EXPECT_EQ(control->get_BackColor1(nullptr), E_POINTER);
    EXPECT_EQ(control->get_LP_Enable(nullptr), E_POINTER);
}

}
}
