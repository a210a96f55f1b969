// Connection points: advising, raising events whose handlers assign through
// reference arguments, sinks that unadvise while being called, property
// notification, and reference counts that return to where they started.

#include "framework/com/connection_point.h"
#include "framework/com/runtime.h"
#include "test_objects.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vandrel::com;
using vandrel::com::testing::Counted;
using vandrel::com::testing::ReferenceCount;

namespace {

constexpr IID IID_WidgetEvents = MakeGuid("{3A7E1C50-9B2D-4F60-8E11-2C4D6F8A0B12}");
constexpr DISPID Moved = 1;

// The object that raises: a container of two connection points.
class Source final : public Object<IConnectionPointContainer> {
public:
    // Enumeration is not offered, but the output is still cleared so that a caller never holds a
    // stray pointer.
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override
    {
        if (points)
            *points = nullptr;
        return E_NOTIMPL;
    }
    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override
    {
        // The qualified name is needed: inside the class, a plain FindConnectionPoint would mean
        // this method and hide the function in the namespace.
        return vandrel::com::FindConnectionPoint({ &events, &notify }, iid, point);
    }

    // Both points are stored inside the object and refer back to it, so whoever holds a point must
    // keep the whole object alive.
    EventConnectionPoint events { *this, IID_WidgetEvents };
    PropertyNotifyConnectionPoint notify { *this };
};

// A dispatch sink that records its calls and runs a handler on them.
class Sink final : public Object<IDispatch> {
public:
    // With false the sink no longer answers the event interface and can be reached only as
    // IDispatch.
    explicit Sink(bool answersEventInterface = true)
        : m_answersEventInterface(answersEventInterface)
    {
    }

    std::function<void(DISPPARAMS&)> handler;
    std::vector<DISPID> calls;

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Records the call before running the handler, so a handler that raises again leaves the ids
    // in call order. It then reports failure every time, with a description the raiser has to
    // free. The exception pointer is written without a check, so the raiser must supply one.
    HRESULT Invoke(DISPID member, const IID&, LCID, WORD flags, DISPPARAMS* parameters, VARIANT*, EXCEPINFO* exception,
        UINT*) override
    {
        EXPECT_EQ(flags, DISPATCH_METHOD);
        calls.push_back(member);
        if (handler)
            handler(*parameters);
        // What a failing handler reports must not leak.
        exception->bstrDescription = SysAllocString(u"handler failed");
        return DISP_E_EXCEPTION;
    }

protected:
    void* FindInterface(const IID& iid) override
    {
        // An event interface of this kind is called through IDispatch, so the same pointer answers
        // for both ids.
        return m_answersEventInterface && iid == IID_WidgetEvents ? static_cast<IDispatch*>(this) : nullptr;
    }

private:
    bool m_answersEventInterface;
};

class NotifySink final : public Object<IPropertyNotifySink> {
public:
    std::vector<DISPID> changed;
    bool veto = false;
    HRESULT OnChanged(DISPID property) override
    {
        changed.push_back(property);
        return S_OK;
    }
    // S_FALSE refuses the edit and S_OK allows it.
    HRESULT OnRequestEdit(DISPID) override { return veto ? S_FALSE : S_OK; }
};

ComPtr<IConnectionPoint> Find(Source& source, const IID& iid)
{
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(source.FindConnectionPoint(iid, point.Put()), S_OK);
    return point;
}

TEST(ConnectionPoint, AdviseHandsOutCookiesThatUnadviseTakesBack)
{
    // Compared again after the inner block has closed: a reference leaked by a connection, a point
    // or a sink would leave the count higher.
    LONG before = Module::ObjectCount();
    {
        auto source = MakeObject<Source>();
        auto point = Find(*source, IID_WidgetEvents);
        auto first = MakeObject<Sink>();
        auto second = MakeObject<Sink>(false);  // a scripting sink: IDispatch only
        DWORD cookies[2] = {};
        ASSERT_EQ(point->Advise(first.Get(), &cookies[0]), S_OK);
        ASSERT_EQ(point->Advise(second.Get(), &cookies[1]), S_OK);
        EXPECT_NE(cookies[0], 0u);
        EXPECT_NE(cookies[0], cookies[1]);
        // One reference is the test's own, the other belongs to the connection.
        EXPECT_EQ(ReferenceCount(first.Get()), 2u);

        // Stands for a cookie that was not handed out; with cookies 1 and 2 it would be 10.
        EXPECT_EQ(point->Unadvise(cookies[0] + cookies[1] + 7), CONNECT_E_NOCONNECTION);
        EXPECT_EQ(point->Unadvise(cookies[0]), S_OK);
        // A cookie is good for one Unadvise. The repeat must fail without releasing the sink
        // again, as the count of 1 below confirms.
        EXPECT_EQ(point->Unadvise(cookies[0]), CONNECT_E_NOCONNECTION);
        EXPECT_EQ(ReferenceCount(first.Get()), 1u);

        // Starts at 5 so that the 0 expected after the refusal shows Advise cleared it.
        DWORD cookie = 5;
        auto notDispatch = MakeObject<Counted>();
        EXPECT_EQ(point->Advise(notDispatch.Get(), &cookie), CONNECT_E_CANNOTCONNECT);
        EXPECT_EQ(cookie, 0u);
        EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
        EXPECT_EQ(point->Advise(first.Get(), nullptr), E_POINTER);

        IID served;
        ASSERT_EQ(point->GetConnectionInterface(&served), S_OK);
        EXPECT_EQ(served, IID_WidgetEvents);
        ComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(point->GetConnectionPointContainer(container.Put()), S_OK);
        // The cast makes both sides the same interface pointer before they are compared.
        EXPECT_EQ(container.Get(), static_cast<IConnectionPointContainer*>(source.Get()));
        ComPtr<IEnumConnections> connections;
        EXPECT_EQ(point->EnumConnections(connections.Put()), E_NOTIMPL);

        ComPtr<IConnectionPoint> none;
        EXPECT_EQ(source->FindConnectionPoint(IID_IDispatch, none.Put()), CONNECT_E_NOCONNECTION);
        EXPECT_FALSE(none);
        // The connection point lives in its owner and keeps it alive.
        source.Reset();
        // The test has dropped its own pointer to the source, yet the second sink is still
        // connected, because point and container keep the source alive. Once both are released the
        // source is destroyed and its connection lets go of the sink, leaving one reference.
        EXPECT_EQ(ReferenceCount(second.Get()), 2u);
        point.Reset();
        container.Reset();
        EXPECT_EQ(ReferenceCount(second.Get()), 1u);
    }
    EXPECT_EQ(Module::ObjectCount(), before);
}

// The sink reports failure after its handler has run, so this also shows that assignments made
// through the references survive a failed call.
TEST(ConnectionPoint, HandlersAssignThroughReferenceArguments)
{
    auto source = MakeObject<Source>();
    auto sink = MakeObject<Sink>();
    DWORD cookie = 0;
    ASSERT_EQ(source->events.Advise(sink.Get(), &cookie), S_OK);
    sink->handler = [](DISPPARAMS& parameters) {
        ASSERT_EQ(parameters.cArgs, 3u);
        ASSERT_EQ(parameters.cNamedArgs, 0u);
        // Last argument first: rgvarg[2] is Index, rgvarg[0] is Gain.
        ASSERT_EQ(parameters.rgvarg[2].vt, VT_I2 | VT_BYREF);
        ASSERT_EQ(parameters.rgvarg[1].vt, VT_R4 | VT_BYREF);
        // The handler first sees the values the raiser set, and only then changes them.
        EXPECT_EQ(*parameters.rgvarg[2].piVal, 3);
        EXPECT_EQ(*parameters.rgvarg[1].pfltVal, 1000.0f);
        *parameters.rgvarg[2].piVal = 4;
        *parameters.rgvarg[1].pfltVal *= 2;
        *parameters.rgvarg[0].pfltVal = -6.0f;
    };
    SHORT index = 3;
    float frequency = 1000.0f;
    float gain = 0.0f;
    // The arguments are given in declared order, Index first, and reach the sink reversed. Each
    // one points at a local variable above, which must therefore outlive the call.
    source->events.Raise(Moved, { IntegerReference(index), SingleReference(frequency), SingleReference(gain) });
    EXPECT_EQ(sink->calls, std::vector<DISPID> { Moved });
    EXPECT_EQ(index, 4);
    EXPECT_EQ(frequency, 2000.0f);
    EXPECT_EQ(gain, -6.0f);
}

// Past the few sinks and arguments a raise keeps on the stack, every sink
// still gets every argument in order, also while sinks leave midway.
TEST(ConnectionPoint, RaisesToManySinksWithManyArguments)
{
    auto source = MakeObject<Source>();
    std::vector<ComPtr<Sink>> sinks;
    // Sized before the loop, so the slots that Advise writes to, and that a handler reads later,
    // never move.
    std::vector<DWORD> cookies(6);
    for (size_t i = 0; i < cookies.size(); ++i) {
        sinks.push_back(MakeObject<Sink>());
        ASSERT_EQ(source->events.Advise(sinks.back().Get(), &cookies[i]), S_OK);
    }
    SHORT values[10] = {};
    std::vector<VARIANT> arguments;
    for (SHORT& value : values)
        arguments.push_back(IntegerReference(value));
    for (auto& sink : sinks) {
        // Argument i arrives at rgvarg[9 - i] and grows by 1 + i. A swapped or missing argument
        // would therefore show up as a wrong sum.
        sink->handler = [&](DISPPARAMS& parameters) {
            ASSERT_EQ(parameters.cArgs, 10u);
            for (UINT i = 0; i < 10; ++i)
                *parameters.rgvarg[9 - i].piVal += static_cast<SHORT>(1 + i);
        };
    }
    // Replaces the adding handler of the second sink: it adds nothing and disconnects the fifth
    // sink before that one's turn.
    sinks[1]->handler = [&](DISPPARAMS&) { EXPECT_EQ(source->events.Unadvise(cookies[4]), S_OK); };
    source->events.Raise(Moved, arguments);
    // The fifth sink, index 4, was connected when the raise began but gets no call, since it left
    // before being reached.
    for (size_t i = 0; i < sinks.size(); ++i)
        EXPECT_EQ(sinks[i]->calls.size(), i == 4 ? 0u : 1u) << i;
    // Of the six sinks, 0, 2, 3 and 5 add their share; 1 only disconnects and 4 is never called.
    // Argument 2, for example, ends at 4 * 3 = 12.
    for (SHORT i = 0; i < 10; ++i)
        EXPECT_EQ(values[i], 4 * (1 + i)) << i;
}

TEST(ConnectionPoint, SinksMayUnadviseWhileBeingCalled)
{
    LONG before = Module::ObjectCount();
    {
        auto source = MakeObject<Source>();
        auto first = MakeObject<Sink>();
        auto second = MakeObject<Sink>();
        auto third = MakeObject<Sink>();
        DWORD cookies[3] = {};
        ASSERT_EQ(source->events.Advise(first.Get(), &cookies[0]), S_OK);
        ASSERT_EQ(source->events.Advise(second.Get(), &cookies[1]), S_OK);
        ASSERT_EQ(source->events.Advise(third.Get(), &cookies[2]), S_OK);
        // Not connected yet: the first sink's handler advises it in the middle of the raise.
        auto late = MakeObject<Sink>();
        // The first sink removes itself and the second, and advises another.
        first->handler = [&](DISPPARAMS&) {
            EXPECT_EQ(source->events.Unadvise(cookies[0]), S_OK);
            EXPECT_EQ(source->events.Unadvise(cookies[1]), S_OK);
            DWORD cookie;
            EXPECT_EQ(source->events.Advise(late.Get(), &cookie), S_OK);
        };
        // Raising again from inside a handler works on its own snapshot.
        third->handler = [&](DISPPARAMS&) {
            third->handler = nullptr;
            source->events.Raise(Moved + 1, {});
        };
        source->events.Raise(Moved, {});
        EXPECT_EQ(first->calls, std::vector<DISPID> { Moved });
        // Removed by the first sink before its turn, so it is skipped although it was connected
        // when the raise began.
        EXPECT_TRUE(second->calls.empty());
        EXPECT_EQ(third->calls, (std::vector<DISPID> { Moved, Moved + 1 }));
        // A sink advised during a raise is not part of that raise. It sees only the nested one,
        // which started after it had joined.
        EXPECT_EQ(late->calls, std::vector<DISPID> { Moved + 1 });
        // The third sink and the late one remain.
        EXPECT_EQ(source->events.ConnectionCount(), 2u);
        first->handler = nullptr;
    }
    EXPECT_EQ(Module::ObjectCount(), before);
}

TEST(ConnectionPoint, NotifiesPropertyChangesAndAsksBeforeEdits)
{
    auto source = MakeObject<Source>();
    auto point = Find(*source, IID_IPropertyNotifySink);
    auto sink = MakeObject<NotifySink>();
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
    auto dispatchOnly = MakeObject<Sink>();
    DWORD ignored;
    // A sink without IPropertyNotifySink is refused here. The event point is more lenient and
    // accepts a sink that offers only IDispatch.
    EXPECT_EQ(point->Advise(dispatchOnly.Get(), &ignored), CONNECT_E_CANNOTCONNECT);

    source->notify.Changed(0x68030018);
    EXPECT_EQ(sink->changed, std::vector<DISPID> { 0x68030018 });
    EXPECT_TRUE(source->notify.RequestEdit(1));
    sink->veto = true;
    EXPECT_FALSE(source->notify.RequestEdit(1));
    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    // The sink would still veto, but it is no longer connected; with nobody to ask, the edit is
    // allowed.
    EXPECT_TRUE(source->notify.RequestEdit(1));
}

}
