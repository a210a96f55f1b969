// The one event-argument binder: DISPPARAMS as the control raises its events
// (arguments last to first, by reference) bound to typed arguments.

#include "hosts/core/event_arguments.h"

#include <gtest/gtest.h>

using namespace vandrel::com;
using vandrel::container::BindArguments;
using vandrel::container::FindEvent;
using vandrel::container::HLPOUTArguments;
using vandrel::container::PEQOUTArguments;

namespace {

// Lays out VARIANT arrays as an event call delivers them, binds them to typed argument lists and
// checks where a write through a bound argument ends up. The Reference overloads own nothing: they
// point into the test's locals, which must outlive the binding. Further tests cover the status
// given for each kind of unfit parameter list, and the lookup of an event and its arguments by
// name without regard to case.
VARIANT Reference(SHORT& value)
{
    VARIANT v {};
    v.vt = VT_I2 | VT_BYREF;
    v.piVal = &value;
    return v;
}

VARIANT Reference(float& value)
{
    VARIANT v {};
    v.vt = VT_R4 | VT_BYREF;
    v.pfltVal = &value;
    return v;
}

}

TEST(EventArguments, ReferencesReachTheRaisersStorageAndValuesAreCopies)
{
    SHORT index = 3, type = 1;
    float f = 1000, q = 2;
    // dB comes by value: the handler sees it, its assignment goes nowhere.
    VARIANT arguments[] = { Reference(type), Variant::Double(-6.5), Reference(q), Reference(f), Reference(index) };
    // The array runs backwards: arguments[4] is Index and arguments[0] is TP, so the dB value sits
    // at arguments[1].
    DISPPARAMS parameters { arguments, nullptr, 5, 0 };
    PEQOUTArguments bound;
    ASSERT_EQ(BindArguments(parameters, nullptr, bound), S_OK);

    EXPECT_EQ(*bound.Index, 3);
    EXPECT_EQ(*bound.F, 1000.0f);
    EXPECT_EQ(*bound.dB, -6.5f);
    EXPECT_EQ(*bound.TP, 1);
    ASSERT_EQ(bound.F.Assign(Variant::Long(1234)), S_OK);
    *bound.dB = 3;
    // Apply hands over the arguments in list order as plain references, so these two assignments
    // reach the locals `index` and `q` directly.
    bound.Apply([](SHORT& index, float&, float& q, float&, SHORT&) {
        index = 7;
        q = 0.5f;
    });
    EXPECT_EQ(f, 1234.0f);
    EXPECT_EQ(index, 7);
    EXPECT_EQ(q, 0.5f);
    // The 3 assigned to dB changed only the bound copy; the raiser's VARIANT keeps its double.
    EXPECT_EQ(arguments[1].dblVal, -6.5);

    // An assignment that does not fit leaves the argument as it was.
    EXPECT_EQ(bound.Index.Assign(Variant::Long(40000)), DISP_E_OVERFLOW);
    // 40000 is above the SHORT maximum of 32767, so the 7 written by Apply stays.
    EXPECT_EQ(index, 7);

    std::vector<std::string_view> names;
    bound.ForEach([&](std::string_view name, auto&) { names.push_back(name); });
    EXPECT_EQ(names, (std::vector<std::string_view> { "Index", "F", "Q", "dB", "TP" }));
}

TEST(EventArguments, ParametersThatDoNotFitTheListAreRefused)
{
    SHORT index = 0;
    float f = 0;
    VARIANT two[] = { Reference(f), Reference(index) };
    DISPID named = 0;
    // This text has no numeric value, so it cannot become the float that the list's second
    // argument needs.
    Variant text = Variant::String(u"loud");
    VARIANT badType[] = { text, Reference(index) };

    struct Case {
        const char* name;
        DISPPARAMS parameters;
        HRESULT status;
    } cases[] = {
        { "too few", { two, nullptr, 1, 0 }, DISP_E_BADPARAMCOUNT },
        { "as many as the list", { two, nullptr, 2, 0 }, S_OK },
        { "named", { two, &named, 2, 1 }, DISP_E_NONAMEDARGS },
        { "no array", { nullptr, nullptr, 2, 0 }, DISP_E_BADPARAMCOUNT },
        { "text for a float", { badType, nullptr, 2, 0 }, DISP_E_TYPEMISMATCH },
    };
    for (Case& c : cases) {
        HLPOUTArguments bound;
        // 99 is no index into a two-element array, so a 0 afterwards shows that the binder wrote
        // it. The index counts positions in the reversed array, where the text comes first.
        UINT argumentError = 99;
        EXPECT_EQ(BindArguments(c.parameters, &argumentError, bound), c.status) << c.name;
        if (c.status == DISP_E_TYPEMISMATCH) {
            EXPECT_EQ(argumentError, 0u) << c.name;
        }
    }
    PEQOUTArguments five;
    // The same two arguments that fit HLPOUT are refused here, since the count must equal that of
    // the list being bound.
    EXPECT_EQ(BindArguments(cases[1].parameters, nullptr, five), DISP_E_BADPARAMCOUNT);
}

TEST(EventArguments, TheListByName)
{
    auto* event = FindEvent("peqout");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, "PEQOUT");
    EXPECT_EQ(event->dispid, vandrel::Dispid::PEQOUT);
    ASSERT_EQ(event->arguments.size(), 5u);
    ASSERT_TRUE(event->Argument("db"));
    EXPECT_EQ(event->Argument("db")->name, "dB");
    EXPECT_EQ(event->Argument("TP")->type, VT_I2);
    EXPECT_FALSE(event->Argument("Nope"));
    EXPECT_FALSE(FindEvent("CLICK"));
}
