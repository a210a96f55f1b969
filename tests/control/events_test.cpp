// Events through the connection point, with arguments by reference to the
// control's own storage; property notifications; connection bookkeeping and
// releasing the control from inside its own event.

#include "control/properties.h"
#include "control_fixture.h"

namespace vandrel::testing {
namespace {

// Connects sinks to the control's two connection points and checks what they receive. The fixture
// advises an EventSink after the size and the band count are set, and Pointer posts and pumps one
// action, so its events have arrived when it returns. Event arguments can refer to the control's
// own cells, so a handler's assignment changes the control, and an error that follows reaches the
// site. Later tests use ControlTest directly for enumeration, property notifications and release
// during an event.
class EventsTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        ASSERT_EQ(embedded->SetExtent(10380, 3765), S_OK);
        ASSERT_EQ(control->put_EQ_Number(6), S_OK);
        sink = MakeObject<EventSink>();
        cookie = Advise(vandrel::DIID___UserControl1, sink.Get());
    }

    void TearDown() override
    {
        if (control)
            Unadvise(vandrel::DIID___UserControl1, cookie);
        EXPECT_EQ(ReferenceCount(sink.Get()), 1u) << "the control still holds the sink";
        sink.Reset();
        ControlTest::TearDown();
    }

    void Pointer(PointerAction action, float x, float y)
    {
        ASSERT_EQ(embedded->PostPointer(action, x, y, 1, 0), S_OK);
        ASSERT_EQ(embedded->Pump(), S_OK);
    }

    ComPtr<EventSink> sink;
    DWORD cookie = 0;
};

TEST_F(EventsTest, BandDragRaisesPEQOUTWithReferencesToTheTableCells)
{
    UserControl1& uc = State();
    const void* cells[5] = { nullptr, &uc.Band_F(0, 2), &uc.Band_Q(0, 2), &uc.Band_dB(0, 2), &uc.Band_Type(0, 2) };
    // The sink records a call before it runs the handler, so a size of 1 inside means the press. A
    // failed ASSERT in here returns from the handler alone, not from the test.
    sink->handler = [&](DISPID member, std::vector<VARIANT*>& arguments) {
        ASSERT_EQ(member, Dispid::PEQOUT);
        ASSERT_EQ(arguments.size(), 5u);
        const VARTYPE types[5] = { VT_I2, VT_R4, VT_R4, VT_R4, VT_I2 };
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(arguments[i]->vt, VT_BYREF | types[i]) << i;
        EXPECT_EQ(*arguments[0]->piVal, 2);
        // The press passes the band's own cells; the index is a copy.
        if (sink->calls.size() == 1) {
            for (size_t i = 1; i < 5; ++i)
                EXPECT_EQ(arguments[i]->byref, cells[i]) << i;
            *arguments[0]->piVal = 4;
            *arguments[2]->pfltVal = 2.5f;
        }
    };

    auto [x, y] = CentreOf(uc.LabelPEQ(2));
    Pointer(PointerAction::Down, x, y);
    ASSERT_EQ(sink->calls.size(), 1u);
    EXPECT_EQ(uc.Band_Q(0, 2), 2.5f) << "the sink's assignment did not land in the table";
    EXPECT_EQ(uc.Sel_Band, 2) << "the index is the handler's copy";
    float q = 0;
    // EQ_Q reads the selected band, still 2, so the property shows the sink's value as well.
    ASSERT_EQ(control->get_EQ_Q(&q), S_OK);
    EXPECT_EQ(q, 2.5f);

    // A move raises again with the new frequency; the sink corrects it.
    sink->handler = [&](DISPID, std::vector<VARIANT*>& arguments) {
        EXPECT_EQ(arguments[1]->byref, cells[1]);
        *arguments[1]->pfltVal = 4321;
    };
    Pointer(PointerAction::Move, x + 1000, y - 300);
    ASSERT_EQ(sink->calls.size(), 2u);
    // The sink's 4321 replaces the frequency that the move had worked out: the event is raised
    // after the cell is written, and nothing overwrites it later.
    EXPECT_EQ(uc.Band_F(0, 2), 4321.0f);
    Pointer(PointerAction::Up, x + 1000, y - 300);
    EXPECT_EQ(sink->calls.size(), 2u) << "the release raises nothing";
}

TEST_F(EventsTest, EdgeDragRaisesHLPOUTAndAnAssignmentCanOverflowTheGet)
{
    ASSERT_EQ(control->put_LP_Enable(VARIANT_TRUE), S_OK);
    UserControl1& uc = State();
    sink->handler = [&](DISPID member, std::vector<VARIANT*>& arguments) {
        ASSERT_EQ(member, Dispid::HLPOUT);
        ASSERT_EQ(arguments.size(), 2u);
        EXPECT_EQ(arguments[0]->vt, VT_BYREF | VT_I2);
        EXPECT_EQ(arguments[1]->vt, VT_BYREF | VT_R4);
        EXPECT_EQ(*arguments[0]->piVal, 0);
        EXPECT_EQ(arguments[1]->byref, &uc.Edge_F(0, 0));
        *arguments[1]->pfltVal = 40000;
    };
    ASSERT_EQ(embedded->PostPointerTo(u"LabelHLP", 0, PointerAction::Down, 1, 10, 10), S_OK);
    ASSERT_EQ(embedded->Pump(), S_OK);
    ASSERT_EQ(sink->calls.size(), 1u);
    EXPECT_EQ(uc.Edge_F(0, 0), 40000.0f);

    SHORT cutoff = 0;
    // The cell is a float and holds 40000, but the get returns a SHORT, which ends at 32767. Error
    // 6 is overflow.
    EXPECT_EQ(control->get_LP_F(&cutoff), ControlErrorResult(6));
}

TEST_F(EventsTest, AHandlerErrorReachesTheSite)
{
    auto site = MakeObject<RecordingSite>();
    ASSERT_EQ(embedded->SetSite(site.Get()), S_OK);
    // A Q of 0 makes the drag's redraw divide by it.
    sink->handler = [&](DISPID, std::vector<VARIANT*>& arguments) { *arguments[2]->pfltVal = 0; };
    auto [x, y] = CentreOf(State().LabelPEQ(0));
    Pointer(PointerAction::Down, x, y);
    // The press let the sink store 0 in the Q of band 0; this move redraws with it, and both
    // together report one error.
    Pointer(PointerAction::Move, x + 500, y);
    ASSERT_EQ(site->errors.size(), 1u);
    EXPECT_EQ(site->errors[0].first, 11);
    EXPECT_EQ(site->errors[0].second, u"Division by zero");

    // The control goes on: the next property call works.
    ASSERT_EQ(control->put_EQ_Q(3), S_OK);
    // This site is local to the test, and the fixture's own TearDown disconnects just the sink, so
    // the site is cleared here before its count is read.
    ASSERT_EQ(embedded->SetSite(nullptr), S_OK);
    EXPECT_EQ(ReferenceCount(site.Get()), 1u);
}

TEST_F(EventsTest, SinksAnsweringOnlyIDispatchConnectAndUnadviseStopsEvents)
{
    // The false makes a sink that does not answer to the event interface itself, only to
    // IDispatch, and Advise has to accept it all the same.
    auto scripting = MakeObject<EventSink>(false);
    DWORD second = Advise(vandrel::DIID___UserControl1, scripting.Get());
    EXPECT_NE(second, cookie);

    auto [x, y] = CentreOf(State().LabelPEQ(0));
    Pointer(PointerAction::Down, x, y);
    EXPECT_EQ(sink->calls.size(), 1u);
    EXPECT_EQ(scripting->calls.size(), 1u);
    Pointer(PointerAction::Up, x, y);

    Unadvise(vandrel::DIID___UserControl1, second);
    EXPECT_EQ(ReferenceCount(scripting.Get()), 1u);
    Pointer(PointerAction::Down, x, y);
    EXPECT_EQ(sink->calls.size(), 2u);
    EXPECT_EQ(scripting->calls.size(), 1u);

    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(control.As(container), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(vandrel::DIID___UserControl1, point.Put()), S_OK);
    EXPECT_EQ(point->Unadvise(second), CONNECT_E_NOCONNECTION);
    auto deaf = MakeObject<NotifySink>();
    // Starts at a nonzero value so that the check for 0 shows the refused Advise clearing it.
    DWORD none = 7;
    EXPECT_EQ(point->Advise(deaf.Get(), &none), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(point->Advise(nullptr, &none), E_POINTER);
    // IDispatch is good enough for a sink, as above, but it does not name a connection point.
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, point.Put()), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(container->FindConnectionPoint(vandrel::DIID___UserControl1, nullptr), E_POINTER);
}

TEST_F(ControlTest, ConnectionPointsEnumerateAndKnowTheirContainer)
{
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(control.As(container), S_OK);
    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(points.Put()), S_OK);

    IConnectionPoint* found[3] = {};
    ULONG fetched = 0;
    // Asks for three where two exist: S_FALSE says fewer came, and fetched says how many of the
    // pointers are filled and must be released.
    EXPECT_EQ(points->Next(3, found, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    IID served[2];
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(found[i]->GetConnectionInterface(&served[i]), S_OK);
        ComPtr<IConnectionPointContainer> owner;
        EXPECT_EQ(found[i]->GetConnectionPointContainer(owner.Put()), S_OK);
        EXPECT_EQ(owner.Get(), container.Get());
        found[i]->Release();
    }
    EXPECT_EQ(served[0], vandrel::DIID___UserControl1);
    EXPECT_EQ(served[1], IID_IPropertyNotifySink);

    ComPtr<IEnumConnectionPoints> copy;
    ASSERT_EQ(points->Clone(copy.Put()), S_OK);
    // The original has been read to its end, so its copy has nothing left, and there is no pointer
    // to release.
    EXPECT_EQ(copy->Next(1, found, nullptr), S_FALSE) << "the copy keeps the position";
    ASSERT_EQ(points->Reset(), S_OK);
    // Skipping one of the two leaves the second for Next; after that, another Skip runs past the
    // end.
    EXPECT_EQ(points->Skip(1), S_OK);
    EXPECT_EQ(points->Next(1, found, nullptr), S_OK);
    found[0]->Release();
    EXPECT_EQ(points->Skip(1), S_FALSE);
    // Without a place for the count, the caller could not tell how many of two pointers arrived,
    // so null is accepted when asking for one but not for two.
    EXPECT_EQ(points->Next(2, found, nullptr), E_INVALIDARG);
    EXPECT_EQ(points->Next(1, nullptr, &fetched), E_POINTER);
    EXPECT_EQ(container->EnumConnectionPoints(nullptr), E_POINTER);
}

TEST_F(ControlTest, PersistedPropertiesNotifyWithTheirDispid)
{
    auto notify = MakeObject<NotifySink>();
    DWORD cookie = Advise(IID_IPropertyNotifySink, notify.Get());

    ASSERT_EQ(control->put_Net_BackColor(0x112233), S_OK);
    ASSERT_EQ(Put(Dispid::EQ_Number, Variant::Integer(4)), S_OK);
    ASSERT_EQ(control->put_EQ_F(1000), S_OK);   // not persisted: no notification
    ASSERT_EQ(control->put_HLP_Type(2), S_OK);  // persisted, yet silent
    ASSERT_EQ(control->put_dB_Min(-12), S_OK);
    EXPECT_EQ(notify->changed, (std::vector<DISPID> { Dispid::Net_BackColor, Dispid::EQ_Number, Dispid::dB_Min }));

    Unadvise(IID_IPropertyNotifySink, cookie);
    ASSERT_EQ(control->put_Net_BackColor(0x332211), S_OK);
    EXPECT_EQ(notify->changed.size(), 3u);
    EXPECT_EQ(ReferenceCount(notify.Get()), 1u);
}

TEST_F(ControlTest, TheContainerMayReleaseTheControlInsideItsEvent)
{
    ASSERT_EQ(embedded->SetExtent(10380, 3765), S_OK);
    ASSERT_EQ(control->put_EQ_Number(6), S_OK);
    auto sink = MakeObject<EventSink>();
    Advise(vandrel::DIID___UserControl1, sink.Get());
    auto [x, y] = CentreOf(State().LabelPEQ(0));
    // Posted but not yet pumped, so the event is raised by the Pump call below, after the handler
    // is in place.
    ASSERT_EQ(embedded->PostPointer(PointerAction::Down, x, y, 1, 0), S_OK);

    // The handler drops every reference the container holds; the pump it
    // runs inside finishes on the object it started on.
    IEmbeddedControl* pump = embedded.Get();
    sink->handler = [&](DISPID, std::vector<VARIANT*>&) {
        embedded.Reset();
        control.Reset();
    };
    // Called through a plain pointer that counts nothing. The control must hold itself for the
    // length of this call, and the pointer must not be used once it returns.
    EXPECT_EQ(pump->Pump(), S_OK);
    EXPECT_FALSE(control);
    // No Unadvise was made: the control's destruction gave back its reference to the sink.
    EXPECT_EQ(ReferenceCount(sink.Get()), 1u) << "the sink outlived the control's hold";
}

}
}
