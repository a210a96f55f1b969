// Reference counting, interface identity, module counts and class objects.

#include "framework/com/class_factory.h"
#include "framework/com/server.h"
#include "test_objects.h"

#include <gtest/gtest.h>

using namespace vandrel::com;
using vandrel::com::testing::Counted;
using vandrel::com::testing::ReferenceCount;

namespace {

constexpr IID IID_IWidget = MakeGuid("{0D1C9E30-7F41-4E2B-8A5C-3E6B9F1D2C40}");

// A derived dispatch interface, as a dual interface is.
struct IWidget : IDispatch {
    static constexpr IID InterfaceId = IID_IWidget;
    using Base = IDispatch;
    virtual HRESULT Poke() = 0;

protected:
    // Protected and not virtual: nobody can delete an object through the interface, and the
    // destructor adds no entries to the function table, where they would change the layout callers
    // expect.
    ~IWidget() = default;
};

// Two interface bases give the object two function table pointers at different addresses. That is
// what makes the identity checks below meaningful, since a sink pointer and a widget pointer are
// not the same address.
class Widget final : public Object<IWidget, IPropertyNotifySink> {
public:
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT Poke() override { return S_OK; }
    HRESULT OnChanged(DISPID) override { return S_OK; }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }
};

class ThrowingWidget final : public Object<IPersist> {
public:
    // Lets the factory test check what becomes of an exception thrown during construction.
    ThrowingWidget() { throw std::runtime_error("no"); }
    HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
};

TEST(Object, AnswersItsInterfacesTheirBasesAndOneIdentity)
{
    // Counts are compared with the value at the start, so the test does not depend on there being
    // no other objects.
    LONG before = Module::ObjectCount();
    {
        auto widget = MakeObject<Widget>();
        EXPECT_EQ(Module::ObjectCount(), before + 1);

        void* unknown = nullptr;
        void* dispatch = nullptr;
        void* sink = nullptr;
        ASSERT_EQ(widget->QueryInterface(IID_IUnknown, &unknown), S_OK);
        ASSERT_EQ(widget->QueryInterface(IID_IDispatch, &dispatch), S_OK);
        ASSERT_EQ(widget->QueryInterface(IID_IPropertyNotifySink, &sink), S_OK);
        EXPECT_EQ(dispatch, static_cast<IWidget*>(widget.Get()));
        EXPECT_EQ(sink, static_cast<IPropertyNotifySink*>(widget.Get()));

        // IUnknown is the same pointer whichever interface it is asked from.
        void* unknownFromSink = nullptr;
        ASSERT_EQ(static_cast<IPropertyNotifySink*>(sink)->QueryInterface(IID_IUnknown, &unknownFromSink), S_OK);
        EXPECT_EQ(unknownFromSink, unknown);
        // One reference from MakeObject and one for each of the four successful queries.
        EXPECT_EQ(ReferenceCount(widget.Get()), 5u);
        // Each answer is released through the pointer it was returned as. The cast from void*
        // works because the table of each interface begins with the three IUnknown methods.
        for (void* answer : { unknown, dispatch, sink, unknownFromSink })
            static_cast<IUnknown*>(answer)->Release();

        ComPtr<IWidget> asWidget;
        EXPECT_EQ(widget.As(asWidget), S_OK);
        ComPtr<IClassFactory> notImplemented;
        EXPECT_EQ(widget.As(notImplemented), E_NOINTERFACE);
        EXPECT_FALSE(notImplemented);
        EXPECT_EQ(widget->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
        // Only asWidget added a reference to the first one. The two failed queries must not leave
        // one behind.
        EXPECT_EQ(ReferenceCount(widget.Get()), 2u);
    }
    EXPECT_EQ(Module::ObjectCount(), before);
}

TEST(Object, ACallDuringItsDestructionDoesNotDestroyItAgain)
{
    // An object whose destructor runs code that counts it up and down and
    // asks it for an interface, as a released site calling back does.
    class CalledBackWhileGoing final : public Object<IPersist> {
    public:
        // The result goes into a variable of the caller, because the object is already gone when
        // the test reads it.
        explicit CalledBackWhileGoing(HRESULT& queried)
            : m_queried(queried)
        {
        }
        ~CalledBackWhileGoing() override
        {
            // Counting up from zero and back down reaches zero a second time, which must not start
            // another destruction.
            AddRef();
            void* kept = nullptr;
            // The query has to fail, as a pointer handed out now would outlast the object.
            m_queried = QueryInterface(IID_IUnknown, &kept);
            Release();
        }
        HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }

    private:
        HRESULT& m_queried;
    };
    LONG before = Module::ObjectCount();
    HRESULT queried = S_OK;
    MakeObject<CalledBackWhileGoing>(queried).Reset();
    EXPECT_EQ(queried, E_UNEXPECTED);
    // A second destruction would have taken the count below its starting value.
    EXPECT_EQ(Module::ObjectCount(), before);
}

TEST(ClassFactory, CreatesWithoutAggregationAndChecksItsArguments)
{
    LONG before = Module::ObjectCount();
    {
        auto factory = MakeObject<ClassFactory>(CreateInstanceOf<Widget>);
        ComPtr<IWidget> widget;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IWidget, widget.PutVoid()), S_OK);
        // The caller holds the only reference, so the factory has kept none from creating the
        // object.
        EXPECT_EQ(ReferenceCount(widget.Get()), 1u);

        auto outer = MakeObject<Counted>();
        // A pointer that is not null shows that a failing call clears its output.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
        // An instance that does not answer the interface is destroyed again.
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
        EXPECT_EQ(object, nullptr);
        // The three are the factory, the widget and the outer object. The instance that lacked the
        // interface is no longer counted.
        EXPECT_EQ(Module::ObjectCount(), before + 3);

        // A C++ exception must not cross a COM call, so the factory turns it into a status.
        auto throwing = MakeObject<ClassFactory>(CreateInstanceOf<ThrowingWidget>);
        EXPECT_EQ(throwing->CreateInstance(nullptr, IID_IUnknown, &object), E_FAIL);
    }
    EXPECT_EQ(Module::ObjectCount(), before);
}

TEST(Module, MayUnloadOnlyWithoutObjectsAndLocks)
{
    ASSERT_EQ(Module::ObjectCount(), 0) << "another test leaked an object";
    EXPECT_EQ(Module::CanUnloadNow(), S_OK);
    {
        auto factory = MakeObject<ClassFactory>(CreateInstanceOf<Widget>);
        EXPECT_EQ(Module::CanUnloadNow(), S_FALSE);
        EXPECT_EQ(factory->LockServer(true), S_OK);
    }
    // The factory is gone, but the lock taken through it belongs to the module and still holds it.
    // A different factory can therefore release it below.
    EXPECT_EQ(Module::CanUnloadNow(), S_FALSE);
    auto factory = MakeObject<ClassFactory>(CreateInstanceOf<Widget>);
    EXPECT_EQ(factory->LockServer(false), S_OK);
    // An unlock without a lock does not count.
    EXPECT_EQ(factory->LockServer(false), S_OK);
    // The factory is itself a counted object and has to go before the module may unload.
    factory.Reset();
    EXPECT_EQ(Module::CanUnloadNow(), S_OK);
    EXPECT_EQ(Module::LockCount(), 0);
}

TEST(DllGetClassObject, HandsOutClassObjectsOfItsClassesOnly)
{
    static constexpr CLSID widgetClass = MakeGuid("{0D1C9E31-7F41-4E2B-8A5C-3E6B9F1D2C40}");
    ServerRegistration server;
    server.classes.push_back({ .name = "Widget", .classId = widgetClass, .defaultInterface = IID_IWidget, .eventInterface = IID_NULL, .create = CreateInstanceOf<Widget> });

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObjectFor(server, widgetClass, IID_IClassFactory, factory.PutVoid()), S_OK);
    ComPtr<IUnknown> instance;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, instance.PutVoid()), S_OK);

    void* object = reinterpret_cast<void*>(1);
    // A well-formed id that belongs to an interface and to no registered class.
    EXPECT_EQ(DllGetClassObjectFor(server, IID_IWidget, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(DllGetClassObjectFor(server, widgetClass, IID_IClassFactory, nullptr), E_POINTER);
}

}
