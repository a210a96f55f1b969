// Invoke, GetIDsOfNames and the dual-interface accessors over a property
// table: argument checks, coercion, DISPID_PROPERTYPUT, references and
// run-time errors.

#include "framework/com/dispatch.h"
#include "framework/com/runtime.h"
#include "framework/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace vandrel::com;
using vandrel::framework::ErrorNumber;
using vandrel::framework::PropertyEntry;
using vandrel::framework::PropertyType;
using vandrel::framework::PropertyValue;
using vandrel::framework::RuntimeError;

namespace {

// The object behind the property table. The tests rely on these starting values: a count still at
// 6 after a refused put shows that the setter did not run, and 1.25 has an exact float form, so it
// can be compared with plain equality.
struct Widget {
    SHORT count = 6;
    float level = 1.25f;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    OLE_COLOR color = 0x969696;
};

// The tests use 0x99 as an id that no property has, so a new id here must not take that value.
constexpr DISPID CountId = 0x10, LevelId = 0x11, EnabledId = 0x12, ColorId = 0x13, FailingId = 0x14;

// The setters read only the PropertyValue member that matches the type declared in their row and
// check nothing themselves, so the value has to be coerced before it reaches them. The two
// accessors of Failing throw different errors, which lets a test tell a failed read from a failed
// write.
const PropertyEntry<Widget> WidgetProperties[] = {
    { "Count", CountId, PropertyType::Integer, "",
        [](Widget& w) { return PropertyValue::OfInteger(w.count); },
        [](Widget& w, const PropertyValue& v) { w.count = v.integer; } },
    { "Level", LevelId, PropertyType::Single, "Level in dB",
        [](Widget& w) { return PropertyValue::OfSingle(w.level); },
        [](Widget& w, const PropertyValue& v) { w.level = v.single; } },
    { "Enabled", EnabledId, PropertyType::Boolean, "",
        [](Widget& w) { return PropertyValue::OfBoolean(w.enabled); },
        [](Widget& w, const PropertyValue& v) { w.enabled = v.boolean; } },
    { "Color", ColorId, PropertyType::Color, "",
        [](Widget& w) { return PropertyValue::OfColor(w.color); },
        [](Widget& w, const PropertyValue& v) { w.color = v.color; } },
    { "Failing", FailingId, PropertyType::Integer, "",
        [](Widget&) -> PropertyValue { throw RuntimeError(ErrorNumber::Overflow, "Overflow"); },
        [](Widget&, const PropertyValue&) { throw RuntimeError(ErrorNumber::InvalidPropertyValue, "Ungültiger Wert"); } },
};

// The table is built on the first call and then shared by the tests in this file. It holds no
// widget: the object is passed with each call, so sharing it carries no property values from one
// test to the next.
const PropertyDispatch<Widget>& Properties()
{
    static const PropertyDispatch<Widget> dispatch(WidgetProperties, u"Widgets");
    return dispatch;
}

// GoogleTest constructs a new fixture for each test, so a test starts with a fresh widget, an
// empty EXCEPINFO and argumentError at 99.
class Dispatch : public ::testing::Test {
protected:
    HRESULT Get(DISPID member, Variant& result, WORD flags = DISPATCH_PROPERTYGET)
    {
        DISPPARAMS none { nullptr, nullptr, 0, 0 };
        return Properties().Invoke(widget, member, IID_NULL, flags, &none, &result, &exception, &argumentError);
    }

    // The value is taken as a plain VARIANT. A Variant temporary written in the call lives until
    // the whole expression ends, so whatever it owns is still there while Invoke reads it.
    HRESULT Put(DISPID member, VARIANT value)
    {
        // Automation marks the new value of a property put as a named argument with this reserved
        // id, so the single argument is also counted as the single named one.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS parameters { &value, &named, 1, 1 };
        return Properties().Invoke(widget, member, IID_NULL, DISPATCH_PROPERTYPUT, &parameters, nullptr, &exception,
            &argumentError);
    }

    // The caller of Invoke owns the strings in EXCEPINFO and has to free them. SysFreeString
    // accepts null, so this also works for tests that raised no run-time error.
    void TearDown() override
    {
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    }

    Widget widget;
    EXCEPINFO exception {};
    // With one argument the only valid index is 0, so a 0 found here later shows that Invoke wrote
    // it.
    UINT argumentError = 99;
};

TEST_F(Dispatch, GetReturnsEachTypeAsItsVariant)
{
    // The high bit is set on purpose: as a signed 32-bit long this colour is -2147483643, and the
    // bits must survive that change of sign.
    widget.color = 0x80000005;
    widget.enabled = VARIANT_TRUE;
    Variant result;
    ASSERT_EQ(Get(CountId, result), S_OK);
    EXPECT_EQ(result.vt, VT_I2);
    EXPECT_EQ(result.iVal, 6);
    // Automation callers that cannot tell a property read from a method call send both flags. The
    // pair counts as a read, while DISPATCH_METHOD alone is refused in RejectsMalformedCalls.
    ASSERT_EQ(Get(LevelId, result, DISPATCH_METHOD | DISPATCH_PROPERTYGET), S_OK);
    EXPECT_EQ(result.vt, VT_R4);
    EXPECT_EQ(result.fltVal, 1.25f);
    ASSERT_EQ(Get(EnabledId, result), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
    // A colour travels as VT_I4 with the colour's bits.
    ASSERT_EQ(Get(ColorId, result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(static_cast<OLE_COLOR>(result.lVal), 0x80000005u);
}

TEST_F(Dispatch, PutCoercesItsArgument)
{
    // Spaces around the digits do not stop the string from being read as a number.
    ASSERT_EQ(Put(CountId, Variant::String(u" 12 ")), S_OK);
    EXPECT_EQ(widget.count, 12);
    // A half is not rounded away from zero, which would give 3 here.
    ASSERT_EQ(Put(CountId, Variant::Double(2.5)), S_OK);
    EXPECT_EQ(widget.count, 2);
    ASSERT_EQ(Put(LevelId, Variant::Integer(-3)), S_OK);
    EXPECT_EQ(widget.level, -3.0f);
    // A non-zero number becomes the canonical VARIANT_TRUE, so 5 is stored as -1 and not as 5.
    ASSERT_EQ(Put(EnabledId, Variant::Integer(5)), S_OK);
    EXPECT_EQ(widget.enabled, VARIANT_TRUE);
    // A VT_BOOL is stored as given, even when it is not -1.
    VARIANT odd {};
    odd.vt = VT_BOOL;
    odd.boolVal = 1;
    ASSERT_EQ(Put(EnabledId, odd), S_OK);
    EXPECT_EQ(widget.enabled, 1);
    // A system colour arrives as a negative long or as an unsigned value.
    ASSERT_EQ(Put(ColorId, Variant::Long(static_cast<LONG>(0x80000008u))), S_OK);
    EXPECT_EQ(widget.color, 0x80000008u);
    // 2147483653 is 2^31 + 5, or 0x80000005. It does not fit a signed long, so the coercion must
    // allow the unsigned range as well.
    ASSERT_EQ(Put(ColorId, Variant::Double(2147483653.0)), S_OK);
    EXPECT_EQ(widget.color, 0x80000005u);
    // This is 2^32, one more than the largest 32-bit value. The colour set just before has to
    // stay.
    EXPECT_EQ(Put(ColorId, Variant::Double(4294967296.0)), DISP_E_OVERFLOW);
    EXPECT_EQ(widget.color, 0x80000005u);
}

TEST_F(Dispatch, PutDereferencesReferenceArguments)
{
    SHORT number = 9;
    // The variant refers to the local variable, which must therefore outlive the call. The
    // property receives the 9 found there.
    ASSERT_EQ(Put(CountId, IntegerReference(number)), S_OK);
    EXPECT_EQ(widget.count, 9);

    Variant inner = Variant::Single(7.5f);
    VARIANT toVariant {};
    // Here two steps are needed: follow pvarVal to the inner variant, then take the float it
    // holds.
    toVariant.vt = VT_VARIANT | VT_BYREF;
    toVariant.pvarVal = &inner;
    ASSERT_EQ(Put(LevelId, toVariant), S_OK);
    EXPECT_EQ(widget.level, 7.5f);

    // Zero initialisation leaves the pointer inside the variant null, and a null reference must be
    // refused before it is read.
    VARIANT dangling {};
    dangling.vt = VT_I2 | VT_BYREF;
    EXPECT_EQ(Put(CountId, dangling), E_INVALIDARG);
}

TEST_F(Dispatch, BadArgumentsLeaveTheValueAndNameTheArgument)
{
    EXPECT_EQ(Put(CountId, Variant::String(u"abc")), DISP_E_TYPEMISMATCH);
    // This is the index of the argument at fault, and a put has just the one at index 0.
    EXPECT_EQ(argumentError, 0u);
    // Resetting the marker makes the next check prove that the overflow reported the index too,
    // rather than finding the 0 left by the type mismatch.
    argumentError = 99;
    // The property is a 16-bit integer, whose largest value is 32767.
    EXPECT_EQ(Put(CountId, Variant::Long(40000)), DISP_E_OVERFLOW);
    EXPECT_EQ(argumentError, 0u);
    // NaN has no integer equivalent and is reported as an overflow, not as a type mismatch.
    EXPECT_EQ(Put(CountId, Variant::Double(std::nan(""))), DISP_E_OVERFLOW);
    EXPECT_EQ(widget.count, 6);
}

TEST_F(Dispatch, RejectsMalformedCalls)
{
    Variant value = Variant::Integer(1);
    Variant second = Variant::Integer(2);
    VARIANT two[] = { value, second };
    DISPID putId = DISPID_PROPERTYPUT;
    DISPID otherId = 5;
    // Used with two arguments in one block, and with a single argument in another to make the
    // names outnumber the arguments.
    DISPID twoNamed[] = { DISPID_PROPERTYPUT, 1 };
    DISPPARAMS none { nullptr, nullptr, 0, 0 };
    DISPPARAMS positional { &value, nullptr, 1, 0 };
    DISPPARAMS named { &value, &putId, 1, 1 };
    DISPPARAMS wrongName { &value, &otherId, 1, 1 };
    DISPPARAMS pair { two, twoNamed, 2, 2 };
    DISPPARAMS missingArguments { nullptr, nullptr, 1, 0 };
    DISPPARAMS missingNames { &value, nullptr, 1, 1 };
    DISPPARAMS moreNamesThanArguments { &value, twoNamed, 1, 2 };
    const IID someInterface = IID_IDispatch;
    Variant result;

    // The interface id and the parameter block are pointers so that a row can choose between ids
    // or pass no block at all.
    struct Call {
        const char* name;
        DISPID member;
        const IID* iid;
        WORD flags;
        DISPPARAMS* parameters;
        VARIANT* result;
        HRESULT expected;
    };
    const Call calls[] = {
        { "unknown DISPID", 0x99, &IID_NULL, DISPATCH_PROPERTYGET, &none, &result, DISP_E_MEMBERNOTFOUND },
        { "an interface id other than IID_NULL", CountId, &someInterface, DISPATCH_PROPERTYGET, &none, &result, DISP_E_UNKNOWNINTERFACE },
        { "no DISPPARAMS", CountId, &IID_NULL, DISPATCH_PROPERTYGET, nullptr, &result, E_POINTER },
        { "arguments without an array", CountId, &IID_NULL, DISPATCH_PROPERTYPUT, &missingArguments, nullptr, E_INVALIDARG },
        { "named arguments without ids", CountId, &IID_NULL, DISPATCH_PROPERTYPUT, &missingNames, nullptr, E_INVALIDARG },
        { "more names than arguments", CountId, &IID_NULL, DISPATCH_PROPERTYPUT, &moreNamesThanArguments, nullptr, E_INVALIDARG },
        { "get with an argument", CountId, &IID_NULL, DISPATCH_PROPERTYGET, &positional, &result, DISP_E_BADPARAMCOUNT },
        { "get without a result", CountId, &IID_NULL, DISPATCH_PROPERTYGET, &none, nullptr, E_POINTER },
        { "called as a method", CountId, &IID_NULL, DISPATCH_METHOD, &none, &result, DISP_E_MEMBERNOTFOUND },
        { "put by reference", CountId, &IID_NULL, DISPATCH_PROPERTYPUTREF, &named, nullptr, DISP_E_MEMBERNOTFOUND },
        { "get and put at once", CountId, &IID_NULL, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, &named, &result, E_INVALIDARG },
        { "put without a value", CountId, &IID_NULL, DISPATCH_PROPERTYPUT, &none, nullptr, DISP_E_BADPARAMCOUNT },
        { "put with two values", CountId, &IID_NULL, DISPATCH_PROPERTYPUT, &pair, nullptr, DISP_E_BADPARAMCOUNT },
        { "put without DISPID_PROPERTYPUT", CountId, &IID_NULL, DISPATCH_PROPERTYPUT, &positional, nullptr, DISP_E_PARAMNOTOPTIONAL },
        { "put naming another argument", CountId, &IID_NULL, DISPATCH_PROPERTYPUT, &wrongName, nullptr, DISP_E_PARAMNOTFOUND },
    };
    // The rows share one widget. The well-formed blocks carry a value of 1 or 2, so a count still
    // at 6 after the loop shows that no refused call reached the setter.
    for (const auto& call : calls) {
        EXPECT_EQ(Properties().Invoke(widget, call.member, *call.iid, call.flags, call.parameters, call.result,
                      &exception, &argumentError),
            call.expected)
            << call.name;
    }
    EXPECT_EQ(widget.count, 6);

    // A put may ignore its result pointer or clear it.
    EXPECT_EQ(Properties().Invoke(widget, CountId, IID_NULL, DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF, &named,
                  &result, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(result.vt, VT_EMPTY);
    // The 1 from the named block arrived, so both put flags together act as a plain put, although
    // DISPATCH_PROPERTYPUTREF alone was refused above.
    EXPECT_EQ(widget.count, 1);
}

TEST_F(Dispatch, RunTimeErrorsBecomeExceptionInfo)
{
    Variant result;
    ASSERT_EQ(Get(FailingId, result), DISP_E_EXCEPTION);
    // EXCEPINFO reports an error either in wCode or in scode. The number travels in scode here, so
    // wCode must stay 0.
    EXPECT_EQ(exception.wCode, 0);
    // The low word holds the error number: 0x800A0000 plus 6 for an overflow. The put further down
    // gives 0x17C, which is 380.
    EXPECT_EQ(exception.scode, static_cast<SCODE>(0x800A0006));
    EXPECT_EQ(BstrView(exception.bstrSource), u"Widgets");
    EXPECT_EQ(BstrView(exception.bstrDescription), u"Overflow");
    EXPECT_EQ(result.vt, VT_EMPTY);
    // The strings of the first error are freed before the second one fills the structure. Clearing
    // it afterwards keeps the final TearDown from freeing the same strings again if the next call
    // does not replace them.
    TearDown();
    exception = {};

    ASSERT_EQ(Put(FailingId, Variant::Integer(1)), DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, static_cast<SCODE>(0x800A017C));
    // The message is thrown as a narrow string and compared as UTF-16, so the umlaut shows that
    // the text is converted and not widened byte by byte.
    EXPECT_EQ(BstrView(exception.bstrDescription), u"Ungültiger Wert");

    // Without EXCEPINFO the error's own status comes back.
    DISPPARAMS none { nullptr, nullptr, 0, 0 };
    EXPECT_EQ(Properties().Invoke(widget, FailingId, IID_NULL, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
        static_cast<HRESULT>(0x800A0006));
}

TEST(GetIDsOfNames, FindsNamesWithoutCase)
{
    const struct {
        std::u16string name;
        HRESULT status;
        DISPID id;
    } cases[] = {
        { u"Count", S_OK, CountId },
        { u"count", S_OK, CountId },
        { u"LEVEL", S_OK, LevelId },
        { u"Colour", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN },
        { u"", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN },
    };
    for (const auto& row : cases) {
        // The names are passed as pointers to writable characters, so the constant row is copied
        // first.
        std::u16string name = row.name;
        LPOLESTR names[] = { name.data() };
        // The arbitrary start value shows that an unknown name still overwrites the id, with
        // DISPID_UNKNOWN.
        DISPID id = 12345;
        EXPECT_EQ(Properties().GetIDsOfNames(IID_NULL, names, 1, &id), row.status);
        EXPECT_EQ(id, row.id);
    }

    // A second name stands for an argument of the member. It is not found, so the call as a whole
    // fails, yet the id of the member itself is still filled in.
    std::u16string member = u"Count", argument = u"value";
    LPOLESTR both[] = { member.data(), argument.data() };
    DISPID ids[2] = {};
    EXPECT_EQ(Properties().GetIDsOfNames(IID_NULL, both, 2, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], CountId);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    EXPECT_EQ(Properties().GetIDsOfNames(IID_IDispatch, both, 1, ids), DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(Properties().GetIDsOfNames(IID_NULL, nullptr, 1, ids), E_POINTER);
}

TEST(DualAccessors, ReadAndWriteTypedValues)
{
    Widget widget;
    SHORT count = 0;
    ASSERT_EQ(Properties().Get(widget, CountId, &count), S_OK);
    EXPECT_EQ(count, 6);
    ASSERT_EQ(Properties().Put(widget, LevelId, -12.5f), S_OK);
    EXPECT_EQ(widget.level, -12.5f);
    ASSERT_EQ(Properties().Put(widget, EnabledId, VARIANT_BOOL { VARIANT_TRUE }), S_OK);
    VARIANT_BOOL enabled = 0;
    ASSERT_EQ(Properties().Get(widget, EnabledId, &enabled), S_OK);
    EXPECT_EQ(enabled, VARIANT_TRUE);
    ASSERT_EQ(Properties().Put(widget, ColorId, OLE_COLOR { 0xFFFFFF }), S_OK);
    OLE_COLOR color = 0;
    ASSERT_EQ(Properties().Get(widget, ColorId, &color), S_OK);
    EXPECT_EQ(color, 0xFFFFFFu);

    // These accessors have no EXCEPINFO to fill, so a thrown error comes back as its own status,
    // as it does from Invoke without one.
    EXPECT_EQ(Properties().Get(widget, FailingId, &count), static_cast<HRESULT>(0x800A0006));
    EXPECT_EQ(Properties().Put(widget, FailingId, SHORT { 1 }), static_cast<HRESULT>(0x800A017C));
    // The cast gives the null pointer a type, so the call still asks for an integer and fails only
    // because there is nowhere to store it.
    EXPECT_EQ(Properties().Get(widget, CountId, static_cast<SHORT*>(nullptr)), E_POINTER);
    EXPECT_EQ(Properties().Get(widget, 0x99, &count), DISP_E_MEMBERNOTFOUND);
    // An accessor of the wrong type is a fault in the interface's code.
    EXPECT_EQ(Properties().Put(widget, CountId, 1.0f), E_UNEXPECTED);
    // Unlike Invoke, the typed accessors do not coerce: the float was refused and not stored as 1.
    EXPECT_EQ(widget.count, 6);
}

TEST(DispatchTable, RejectsDuplicateNamesAndIds)
{
    // The ids differ, but names are looked up without regard to case, so these two would be the
    // same name. The next check does the reverse, with different names under one id.
    EXPECT_THROW(DispatchTable({ { u"Gain", 1, PropertyType::Integer }, { u"GAIN", 2, PropertyType::Integer } }, u""),
        std::logic_error);
    EXPECT_THROW(DispatchTable({ { u"Gain", 1, PropertyType::Integer }, { u"Level", 1, PropertyType::Single } }, u""),
        std::logic_error);
}

}
