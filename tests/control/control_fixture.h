/*
 * Creates the control before each test and lets go of it afterwards, so that a test drives it over
 * its COM interfaces and looks at its state through State(). Advise connects an EventSink or a
 * NotifySink to a connection point and returns the cookie Unadvise needs to undo it. The sinks and
 * RecordingSite append what they receive to public members, and their callbacks run inside the
 * call. SetUp takes the module's object count first and TearDown compares it last, so a test must
 * drop its own references before then.
 */
#pragma once

// A control object created through its class factory, as a container
// creates it, with an event sink, a notification sink and an embedding site
// that record what they are told.

#include "control/automation.h"
#include "framework/com/class_factory.h"
#include "framework/com/embedding_testing.h"
#include "framework/com/runtime.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vandrel::testing {

using namespace vandrel::com;

// Release returns the count left after its own decrement, so the pair reads the count without
// changing it: an object held once goes 1, 2, 1 and the result is 1.
template<typename Interface>
ULONG ReferenceCount(Interface* object)
{
    object->AddRef();
    return object->Release();
}

// One call a sink received: the DISPID and the arguments first to last, as
// the raise gave them (DISPPARAMS holds them last to first).
struct EventCall {
    DISPID member;
    // These are shallow copies: a by-reference argument still points at the raiser's variable, so
    // read it only while the raise runs.
    std::vector<VARIANT> arguments;
};

class EventSink final : public Object<IDispatch> {
public:
    explicit EventSink(bool answersEventInterface = true, const IID& eventInterface = vandrel::DIID___UserControl1)
        : m_answersEventInterface(answersEventInterface)
        , m_eventInterface(eventInterface)
    {
    }

    // Runs inside the raise, with the arguments first to last; assignments
    // through their references reach the control.
    std::function<void(DISPID, std::vector<VARIANT*>&)> handler;
    std::vector<EventCall> calls;

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID member, const IID&, LCID, WORD flags, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
        UINT*) override
    {
        EXPECT_EQ(flags, DISPATCH_METHOD);
        EventCall call { member, {} };
        std::vector<VARIANT*> arguments;
        // Counting down restores the declared order: with cArgs 2 the body sees rgvarg[1], then
        // rgvarg[0]. Decrementing inside the test keeps the unsigned index from wrapping in the
        // body, and no arguments means no pass.
        for (UINT i = parameters->cArgs; i-- > 0;) {
            call.arguments.push_back(parameters->rgvarg[i]);
            arguments.push_back(&parameters->rgvarg[i]);
        }
        // Recorded before the handler runs, so a handler already finds its own call in
        // calls.back().
        calls.push_back(call);
        if (handler)
            handler(member, arguments);
        return S_OK;
    }

protected:
    void* FindInterface(const IID& iid) override
    {
        // The event interface is a dispinterface, so the IDispatch pointer stands for it. No
        // reference is added here.
        if (m_answersEventInterface && iid == m_eventInterface)
            return static_cast<IDispatch*>(this);
        return nullptr;
    }

private:
    bool m_answersEventInterface;
    IID m_eventInterface;
};

class NotifySink final : public Object<IPropertyNotifySink> {
public:
    std::vector<DISPID> changed;
    HRESULT OnChanged(DISPID property) override
    {
        changed.push_back(property);
        return S_OK;
    }
    // S_OK allows the change; S_FALSE would ask for the old value to be kept.
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }
};

class RecordingSite final : public Object<IEmbeddingSite> {
public:
    int framesDue = 0;
    int collects = 0;
    std::vector<LONG> shapes;
    std::vector<std::pair<LONG, std::u16string>> errors;
    std::function<void()> onCollectInput;

    HRESULT OnFrameDue() override
    {
        ++framesDue;
        return S_OK;
    }
    HRESULT OnPointerShapeChanged(LONG shape) override
    {
        shapes.push_back(shape);
        return S_OK;
    }
    HRESULT OnHandlerError(LONG number, LPCOLESTR description) override
    {
        // A null description becomes an empty string, because a std::u16string must not be built
        // from a null pointer.
        errors.emplace_back(number, description ? description : u"");
        return S_OK;
    }
    HRESULT OnCollectInput() override
    {
        ++collects;
        if (onCollectInput)
            onCollectInput();
        return S_OK;
    }
};

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counted before the factory is made, so a factory that outlives SetUp also shows up in
        // TearDown.
        m_objectsBefore = Module::ObjectCount();
        auto factory = MakeObject<ClassFactory>(CreateUserControl1);
        ASSERT_EQ(factory->CreateInstance(nullptr, vandrel::IID__UserControl1, control.PutVoid()), S_OK);
        ASSERT_EQ(control.As(embedded), S_OK);
    }

    void TearDown() override
    {
        embedded.Reset();
        control.Reset();
        EXPECT_EQ(Module::ObjectCount(), m_objectsBefore) << "an object was not released";
    }

    UserControl1& State() { return static_cast<UserControl1Object*>(control.Get())->Control(); }

    // A property read through Invoke; the status lands in `status`.
    Variant Get(DISPID member, HRESULT* status = nullptr, EXCEPINFO* exception = nullptr)
    {
        Variant result;
        DISPPARAMS none { nullptr, nullptr, 0, 0 };
        HRESULT got = control->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
            exception, nullptr);
        // With a status pointer the caller judges a failure; without one a failed get fails the
        // test.
        if (status)
            *status = got;
        else
            EXPECT_EQ(got, S_OK) << "get of " << std::hex << member;
        return result;
    }

    HRESULT Put(DISPID member, VARIANT value, EXCEPINFO* exception = nullptr, UINT* argumentError = nullptr)
    {
        // Automation wants the new value of a property put named DISPID_PROPERTYPUT, hence one
        // argument and one named argument.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS parameters { &value, &named, 1, 1 };
        return control->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &parameters, nullptr,
            exception, argumentError);
    }

    template<typename Interface>
    DWORD Advise(const IID& point, Interface* sink)
    {
        ComPtr<IConnectionPointContainer> container;
        EXPECT_EQ(control.As(container), S_OK);
        ComPtr<IConnectionPoint> connection;
        EXPECT_EQ(container->FindConnectionPoint(point, connection.Put()), S_OK);
        DWORD cookie = 0;
        EXPECT_EQ(connection->Advise(sink, &cookie), S_OK);
        return cookie;
    }

    void Unadvise(const IID& point, DWORD cookie)
    {
        ComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(control.As(container), S_OK);
        ComPtr<IConnectionPoint> connection;
        ASSERT_EQ(container->FindConnectionPoint(point, connection.Put()), S_OK);
        EXPECT_EQ(connection->Unadvise(cookie), S_OK);
    }

    // The centre of a child control in control twips, where a container
    // posts a press on it.
    std::pair<float, float> CentreOf(const vandrel::framework::Control& element)
    {
        // Left and Top count from the parent, so a child of Picture1 needs the picture's offset
        // too: Left 100 and Width 200 in a picture at Left 500 give x = 100 + 100 + 500 = 700.
        float x = element.Left() + element.Width() / 2;
        float y = element.Top() + element.Height() / 2;
        if (&element.Parent() == &State().Picture1) {
            x += State().Picture1.Left();
            y += State().Picture1.Top();
        }
        return { x, y };
    }

    ComPtr<vandrel::_UserControl1> control;
    // The product's embedding interfaces and the testing hooks beside them.
    ComPtr<IEmbeddedControlTesting> embedded;

private:
    LONG m_objectsBefore = 0;
};

}
