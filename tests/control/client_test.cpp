// A client that knows only the public header: it loads Vandrel.ocx, takes
// the class object from its export and drives the control through its
// interfaces, as any container would. It links the runtime library alone,
// so the strings the control allocates are freed here by the same runtime.

#include "framework/com/com_ptr.h"
#include "framework/com/embedding_testing.h"
#include "framework/com/runtime.h"
#include "framework/com/typeinfo.h"
#include "vandrel/Vandrel.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <vector>

using namespace vandrel::com;
namespace Dispid = vandrel::Dispid;

namespace {

// The library and its exports, loaded for one test.
class Library {
public:
    // RTLD_NOW resolves the library's undefined symbols while loading, so a missing one fails here
    // and not in the middle of a test. RTLD_LOCAL keeps its symbols from satisfying those of
    // libraries loaded later.
    Library()
        : m_handle(dlopen(VANDREL_OCX, RTLD_NOW | RTLD_LOCAL))
    {
        if (!m_handle)
            throw std::runtime_error(dlerror());
        getClassObject = Find<decltype(&DllGetClassObject)>("DllGetClassObject");
        canUnloadNow = Find<decltype(&DllCanUnloadNow)>("DllCanUnloadNow");
    }
    // A copy would close the same handle a second time.
    Library(const Library&) = delete;
    // Objects obtained from the library must be released before this runs, because their code may
    // be unmapped with it.
    ~Library() { dlclose(m_handle); }

    // Throws on a missing export, so callers never hold a null function pointer.
    template<typename Function>
    Function Find(const char* name)
    {
        auto function = reinterpret_cast<Function>(dlsym(m_handle, name));
        if (!function)
            throw std::runtime_error(std::string("no export ") + name);
        return function;
    }

    decltype(&DllGetClassObject) getClassObject;
    decltype(&DllCanUnloadNow) canUnloadNow;

private:
    void* m_handle;
};

// An event sink written against the interfaces alone.
class Sink final : public IDispatch {
public:
    std::function<void(DISPID, DISPPARAMS&)> handler;
    std::vector<DISPID> calls;

    // The event interface has no methods beyond IDispatch, so one pointer answers for the three
    // accepted interfaces.
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown || iid == IID_IDispatch || iid == vandrel::DIID___UserControl1))
            return E_NOINTERFACE;
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    // The count starts at 1 for the test's own hold and never deletes the object. Tests read it
    // through References to see whether the control has taken or returned a reference.
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override { return --m_references; }  // lives on the test's stack

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID member, const IID&, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
        UINT*) override
    {
        // Recorded before the handler runs, so the call is counted even when an assertion leaves
        // the handler early.
        calls.push_back(member);
        if (handler)
            handler(member, *parameters);
        return S_OK;
    }

    ULONG References() const { return m_references; }

private:
    ULONG m_references = 1;
};

// Checks the library's lifetime around each test: nothing alive before, something alive when the
// body ends, nothing alive after the last release. A test body must therefore return with the
// factory or the control still held.
class Client : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(library.canUnloadNow(), S_OK) << "something of the library is still alive";
        ASSERT_EQ(library.getClassObject(vandrel::CLSID_UserControl1, IID_IClassFactory, factory.PutVoid()), S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, vandrel::IID__UserControl1, control.PutVoid()), S_OK);
    }

    void TearDown() override
    {
        EXPECT_EQ(library.canUnloadNow(), S_FALSE);
        // Release returns the remaining count, so this pair reads it without changing it. A result
        // of 1 means the fixture's pointer is the last one. The control is null when a test has
        // already let it go.
        if (control) {
            control->AddRef();
            EXPECT_EQ(control->Release(), 1u) << "a reference was not given back";
        }
        control.Reset();
        factory.Reset();
        EXPECT_EQ(library.canUnloadNow(), S_OK);
    }

    // A property put needs its value passed as a named argument with DISPID_PROPERTYPUT, hence one
    // argument of which one is named. The pointers refer to locals, valid for the length of the
    // call.
    HRESULT Put(DISPID member, VARIANT value)
    {
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS parameters { &value, &named, 1, 1 };
        return control->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &parameters, nullptr,
            nullptr, nullptr);
    }

    // A caller that passes an EXCEPINFO owns the strings it comes back with and must free them.
    HRESULT Get(DISPID member, Variant& result, EXCEPINFO* exception = nullptr)
    {
        DISPPARAMS none { nullptr, nullptr, 0, 0 };
        return control->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
            exception, nullptr);
    }

    ComPtr<IConnectionPoint> EventPoint()
    {
        ComPtr<IConnectionPointContainer> container;
        EXPECT_EQ(control.As(container), S_OK);
        ComPtr<IConnectionPoint> point;
        EXPECT_EQ(container->FindConnectionPoint(vandrel::DIID___UserControl1, point.Put()), S_OK);
        return point;
    }

    // Declared first so that it is destroyed last: the two pointers below release into the
    // library's code, which must still be loaded then.
    Library library;
    ComPtr<IClassFactory> factory;
    ComPtr<vandrel::_UserControl1> control;
};

TEST(ClientExports, ClassObjectForTheControlOnly)
{
    Library library;
    // Holds its own address, a value that is not null, so the check below shows that the refused
    // call cleared it.
    void* object = &object;
    EXPECT_EQ(library.getClassObject(vandrel::IID__UserControl1, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(library.getClassObject(vandrel::CLSID_UserControl1, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(library.getClassObject(vandrel::CLSID_UserControl1, IID_IDispatch, &object), E_NOINTERFACE);
    // The refused requests must not have left a class object behind.
    EXPECT_EQ(library.canUnloadNow(), S_OK);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(library.getClassObject(vandrel::CLSID_UserControl1, IID_IClassFactory, factory.PutVoid()), S_OK);
    EXPECT_EQ(library.canUnloadNow(), S_FALSE) << "a class object is alive";
    ASSERT_EQ(factory->LockServer(true), S_OK);
    // Reads the factory's count: a server lock must not show up as a reference to the class
    // object.
    factory->AddRef();
    EXPECT_EQ(factory->Release(), 1u);
    ASSERT_EQ(factory->LockServer(false), S_OK);
    factory.Reset();
    EXPECT_EQ(library.canUnloadNow(), S_OK);
}

TEST_F(Client, PropertiesByDispidAndThroughTheDualInterface)
{
    // Goes in as a double and comes back as a float. The value 1234.5 is exact in both, so it can
    // be compared for equality.
    ASSERT_EQ(Put(Dispid::EQ_F, Variant::Double(1234.5)), S_OK);
    Variant frequency;
    ASSERT_EQ(Get(Dispid::EQ_F, frequency), S_OK);
    EXPECT_EQ(frequency.vt, VT_R4);
    EXPECT_EQ(frequency.fltVal, 1234.5f);

    // Too large a number is accepted without an error but limited: 20 goes in and 15 is read back.
    ASSERT_EQ(control->put_EQ_Number(20), S_OK);
    SHORT count = 0;
    ASSERT_EQ(control->get_EQ_Number(&count), S_OK);
    EXPECT_EQ(count, 15);

    // Written in lower case to show that the lookup ignores case.
    std::u16string name = u"hlp_type";
    LPOLESTR names = name.data();
    DISPID id = 0;
    ASSERT_EQ(control->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, Dispid::HLP_Type);

    for (const IID& iid : { IID_IDispatch, IID_IConnectionPointContainer, IID_IPersistPropertyBag,
             IID_IEmbeddedControl }) {
        ComPtr<IUnknown> answer;
        EXPECT_EQ(control->QueryInterface(iid, answer.PutVoid()), S_OK);
    }
    ComPtr<IUnknown> none;
    EXPECT_EQ(control->QueryInterface(IID_IClassFactory, none.PutVoid()), E_NOINTERFACE);

    // A type description keeps the library in use while the client holds it.
    ComPtr<ITypeInfo> type;
    ASSERT_EQ(control->GetTypeInfo(0, LOCALE_USER_DEFAULT, type.Put()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(type->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, vandrel::IID__UserControl1);
    type->ReleaseTypeAttr(attributes);
    // With the control and the factory gone, the type description is the one thing left that can
    // keep the library in use.
    control.Reset();
    factory.Reset();
    EXPECT_EQ(library.canUnloadNow(), S_FALSE);
    type.Reset();
    EXPECT_EQ(library.canUnloadNow(), S_OK);
    // TearDown expects the library to be in use at first, so the test takes a class object again.
    ASSERT_EQ(library.getClassObject(vandrel::CLSID_UserControl1, IID_IClassFactory, factory.PutVoid()), S_OK);
}

TEST_F(Client, AnAdvisedSinkAssignsThroughItsReferenceArguments)
{
    ComPtr<IEmbeddedControlTesting> embedded;
    ASSERT_EQ(control.As(embedded), S_OK);
    ASSERT_EQ(embedded->SetExtent(10380, 3765), S_OK);
    ASSERT_EQ(control->put_EQ_Number(6), S_OK);
    ASSERT_EQ(control->put_LP_Enable(VARIANT_TRUE), S_OK);

    // A count of 2 after Advise is the test's own hold plus the one the control took.
    Sink sink;
    auto point = EventPoint();
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    EXPECT_EQ(sink.References(), 2u);

    // Pressing band 2 reports it; the sink changes its Q.
    sink.handler = [](DISPID member, DISPPARAMS& parameters) {
        // A failed assertion leaves just the handler, not the test, so the checks after Pump still
        // run.
        ASSERT_EQ(member, Dispid::PEQOUT);
        ASSERT_EQ(parameters.cArgs, 5u);
        // Last to first: TP, dB, Q, F, Index.
        VARIANT* arguments = parameters.rgvarg;
        EXPECT_EQ(arguments[4].vt, VT_BYREF | VT_I2);
        EXPECT_EQ(*arguments[4].piVal, 2);
        EXPECT_EQ(arguments[3].vt, VT_BYREF | VT_R4);
        EXPECT_EQ(*arguments[3].pfltVal, 300.0f);
        ASSERT_EQ(arguments[2].vt, VT_BYREF | VT_R4);
        *arguments[2].pfltVal = 4.5f;
    };
    ASSERT_EQ(embedded->PostPointerTo(u"LabelPEQ", 2, PointerAction::Down, 1, 5, 5), S_OK);
    ASSERT_EQ(embedded->Pump(), S_OK);
    ASSERT_EQ(sink.calls, std::vector<DISPID> { Dispid::PEQOUT });
    // Reading 4.5 back from the property proves that the sink wrote to the control's value through
    // the reference, not to a copy.
    float q = 0;
    ASSERT_EQ(control->get_EQ_Q(&q), S_OK);
    EXPECT_EQ(q, 4.5f);
    ASSERT_EQ(embedded->PostPointerTo(u"LabelPEQ", 2, PointerAction::Up, 1, 5, 5), S_OK);
    ASSERT_EQ(embedded->Pump(), S_OK);

    // Pressing "L" reports the low-pass cutoff; the sink sets one beyond
    // what LP_F can return, and the get reports the overflow.
    sink.handler = [](DISPID member, DISPPARAMS& parameters) {
        ASSERT_EQ(member, Dispid::HLPOUT);
        ASSERT_EQ(parameters.cArgs, 2u);
        EXPECT_EQ(*parameters.rgvarg[1].piVal, 0);
        ASSERT_EQ(parameters.rgvarg[0].vt, VT_BYREF | VT_R4);
        *parameters.rgvarg[0].pfltVal = 40000;
    };
    ASSERT_EQ(embedded->PostPointerTo(u"LabelHLP", 0, PointerAction::Down, 1, 5, 5), S_OK);
    ASSERT_EQ(embedded->Pump(), S_OK);
    // One call for each of the two presses, so letting go of band 2 reported nothing.
    ASSERT_EQ(sink.calls.size(), 2u);
    Variant cutoff;
    EXCEPINFO exception {};
    EXPECT_EQ(Get(Dispid::LP_F, cutoff, &exception), DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, ControlErrorResult(6));
    EXPECT_EQ(BstrView(exception.bstrDescription), u"Overflow");
    // These strings were allocated for the caller. SysFreeString accepts null, so one that was not
    // set does no harm.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);

    // The band count is still the 6 set at the start, after both events and the failed get.
    BSTR state = nullptr;
    ASSERT_EQ(embedded->GetDiagnosticState(&state), S_OK);
    EXPECT_NE(BstrView(state).find(u"\"Band_Count\":6"), std::u16string_view::npos);
    SysFreeString(state);

    // The control belongs to the fixture and outlives this function, while the sink is on its
    // stack. Without this call the control would keep a pointer to a destroyed object.
    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(sink.References(), 1u);
    point.Reset();
    embedded.Reset();
}

TEST_F(Client, TheControlReleasesItsSinkWhenTheClientLetsGo)
{
    // Unadvise is deliberately not called in this test. Destroying the control has to return the
    // reference by itself, taking the count from 2 back to 1.
    Sink sink;
    auto point = EventPoint();
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    point.Reset();
    control.Reset();
    factory.Reset();
    EXPECT_EQ(sink.References(), 1u);
    EXPECT_EQ(library.canUnloadNow(), S_OK);
    // Gives TearDown the live class object that its first check relies on.
    ASSERT_EQ(library.getClassObject(vandrel::CLSID_UserControl1, IID_IClassFactory, factory.PutVoid()), S_OK);
}

}
