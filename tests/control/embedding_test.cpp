// The control in a container: sizing, drawing, frames due, pointer input
// and its pump, the site's callbacks and the diagnostic state.

#include "control_fixture.h"
#include "framework/com/text.h"
#include "framework/render.h"

#include <nlohmann/json.hpp>

#include <cairo.h>

#include <cmath>
#include <limits>

namespace vandrel::testing {
namespace {

// Drives the control the way a container does and checks what reaches the site. SetUp connects a
// RecordingSite, and TearDown disconnects it and checks that the control's reference came back.
// Tests change settings through control, size, draw and post input through embedded, then compare
// State() with what the site recorded. Posted input waits in a queue until Pump dispatches it or a
// redraw does. The last test connects objects whose destructors call back into the control.
class EmbeddingTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        site = MakeObject<RecordingSite>();
        ASSERT_EQ(embedded->SetSite(site.Get()), S_OK);
    }

    void TearDown() override
    {
        if (embedded) {
            EXPECT_EQ(embedded->SetSite(nullptr), S_OK);
        }
        EXPECT_EQ(ReferenceCount(site.Get()), 1u) << "the control still holds its site";
        site.Reset();
        ControlTest::TearDown();
    }

    // Draws into a new image of the control's size at scale 1.
    vandrel::framework::RenderedImage Paint()
    {
        auto size = vandrel::framework::ImageSize(State().UserControl, 1);
        vandrel::framework::RenderedImage image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
        cairo_t* context = cairo_create(image.Get());
        EXPECT_EQ(embedded->Draw(context, 1), S_OK);
        cairo_destroy(context);
        // Cairo may still hold drawing back; the flush completes it so that Pixel reads finished
        // memory.
        cairo_surface_flush(image.Get());
        return image;
    }

    ComPtr<RecordingSite> site;
};

TEST_F(EmbeddingTest, SizesDrawsAndTellsWhenAFrameIsDue)
{
    // The first frame is due from creation on, and the new site hears so.
    EXPECT_EQ(site->framesDue, 1);

    ASSERT_EQ(embedded->SetExtent(7500, 3000), S_OK);
    LONG width = 0, height = 0;
    ASSERT_EQ(embedded->GetExtent(&width, &height), S_OK);
    EXPECT_EQ(width, 7500);
    EXPECT_EQ(height, 3000);
    // Resize laid the canvas out to the new size.
    EXPECT_EQ(State().Picture1.Width(), 7500 - State().Picture1.Left());

    // The colour argument has blue in its third byte, 0x00FF0000, while the ARGB pixel compared
    // below has it in the lowest, 0xFF0000FF.
    ASSERT_EQ(control->put_BackColor1(0x00FF0000), S_OK);  // blue canvas
    auto image = Paint();
    EXPECT_EQ(image.Width(), 500);
    EXPECT_EQ(image.Height(), 200);
    const auto& canvas = State().Picture1;
    int blue = 0, total = 0;
    // Dividing by 15 turns control units into pixels, so 7500 units are 500 pixels. The scan stays
    // two pixels inside the canvas, and 498 is two short of 500 because the canvas reaches the
    // right edge.
    for (int y = static_cast<int>(canvas.Top() / 15) + 2; y < static_cast<int>((canvas.Top() + canvas.Height()) / 15) - 2; ++y) {
        for (int x = static_cast<int>(canvas.Left() / 15) + 2; x < 498; ++x, ++total)
            blue += image.Pixel(x, y) == 0xFF0000FF;
    }
    EXPECT_GT(blue, total / 2) << "the canvas is not drawn in BackColor1";

    // Painted: the next change makes one frame due, however many follow.
    int due = site->framesDue;
    ASSERT_EQ(control->put_EQ_F(2000), S_OK);
    ASSERT_EQ(control->put_EQ_dB(6), S_OK);
    // Two puts after one Paint add a single notice. The Draw in the next Paint arms another, hence
    // due + 2 below.
    EXPECT_EQ(site->framesDue, due + 1);
    Paint();
    ASSERT_EQ(control->put_Curve_BackColor(0x00FF00), S_OK);
    EXPECT_EQ(site->framesDue, due + 2);
}

// The checks share one control, so their order matters: the huge extent set first is what makes
// the Draw at scale 1 fail, and the queue is read last to show that no refused post got in.
TEST_F(EmbeddingTest, RejectsBadSizesScalesAndInput)
{
    EXPECT_EQ(embedded->SetExtent(-1, 100), E_INVALIDARG);
    // Beyond what a float holds exactly, and beyond what can be drawn.
    HRESULT huge = embedded->SetExtent(std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::max() - 1);
    // Resize may succeed or fail with a run-time error, whose status has 0x800A in its high half.
    // The unsigned cast keeps the shift from copying the sign bit down.
    EXPECT_TRUE(huge == S_OK || (static_cast<uint32_t>(huge) >> 16) == 0x800A) << std::hex << huge;
    LONG extentWidth = 0, extentHeight = 0;
    ASSERT_EQ(embedded->GetExtent(&extentWidth, &extentHeight), S_OK);
    // As floats both numbers round to 2147483648, so reading back two different values shows that
    // the extent is kept as whole numbers.
    EXPECT_EQ(extentWidth, std::numeric_limits<LONG>::max());
    EXPECT_EQ(extentHeight, std::numeric_limits<LONG>::max() - 1);
    EXPECT_EQ(embedded->GetExtent(nullptr, nullptr), E_POINTER);
    LONG width = 0;
    EXPECT_EQ(embedded->GetExtent(&width, nullptr), E_POINTER);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    cairo_t* context = cairo_create(surface);
    EXPECT_EQ(embedded->Draw(nullptr, 1), E_POINTER);
    EXPECT_EQ(embedded->Draw(context, 1), E_INVALIDARG) << "an image beyond Cairo's limit";
    ASSERT_EQ(embedded->SetExtent(1500, 1500), S_OK);
    for (double scale : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_EQ(embedded->Draw(context, scale), E_INVALIDARG) << scale;
    EXPECT_EQ(embedded->Draw(context, 1), S_OK);
    cairo_destroy(context);
    cairo_surface_destroy(surface);

    float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(embedded->PostPointer(static_cast<PointerAction>(3), 0, 0, 1, 0), E_INVALIDARG);
    // NaN compares false with every bound, so a plain range check could let it through.
    EXPECT_EQ(embedded->PostPointer(PointerAction::Down, nan, 0, 1, 0), E_INVALIDARG);
    EXPECT_EQ(embedded->PostPointer(PointerAction::Move, 0, std::numeric_limits<float>::infinity(), 1, 0), E_INVALIDARG);
    EXPECT_EQ(embedded->PostPointerTo(nullptr, 0, PointerAction::Down, 1, 0, 0), E_POINTER);
    EXPECT_EQ(embedded->PostPointerTo(u"LabelPEQ", 15, PointerAction::Down, 1, 0, 0), E_INVALIDARG);
    EXPECT_EQ(embedded->PostPointerTo(u"LabelPEQ", -1, PointerAction::Down, 1, 0, 0), E_INVALIDARG);
    EXPECT_EQ(embedded->PostPointerTo(u"LabelF", 0, PointerAction::Down, 1, 0, 0), E_INVALIDARG);
    EXPECT_EQ(embedded->PostPointerTo(u"Image2", 2, PointerAction::Down, 1, 0, 0), E_INVALIDARG);
    EXPECT_EQ(embedded->PostPointerTo(u"Image2", 1, static_cast<PointerAction>(-1), 1, 0, 0), E_INVALIDARG);

    // Starts as true so that the check below passes only if the call writes its answer.
    BOOL pending = true;
    ASSERT_EQ(embedded->HasPendingInput(&pending), S_OK);
    EXPECT_FALSE(pending) << "a rejected post was queued";
    EXPECT_EQ(embedded->HasPendingInput(nullptr), E_POINTER);
    EXPECT_EQ(embedded->GetDiagnosticState(nullptr), E_POINTER);
}

// Error 11 is division by zero: the zero Q breaks the redraw that Resize starts, and SetExtent
// passes that status on. The new extent stays in place all the same.
TEST_F(EmbeddingTest, ARunTimeErrorOfResizeIsTheStatusOfSetExtent)
{
    // A Q of 0 is stored though its redraw fails; every redraw fails after.
    ASSERT_EQ(control->put_EQ_Q(0), ControlErrorResult(11));
    EXPECT_EQ(embedded->SetExtent(9000, 3000), ControlErrorResult(11));
    LONG width = 0, height = 0;
    ASSERT_EQ(embedded->GetExtent(&width, &height), S_OK);
    EXPECT_EQ(width, 9000);
    EXPECT_EQ(State().UserControl.Width(), 9000.0f) << "the size was set before Resize failed";

    ASSERT_EQ(control->put_EQ_Q(10), S_OK);
    EXPECT_EQ(embedded->SetExtent(9000, 3000), S_OK);
}

TEST_F(EmbeddingTest, PostedInputWaitsForThePump)
{
    ASSERT_EQ(embedded->SetExtent(10380, 3765), S_OK);
    ASSERT_EQ(control->put_EQ_Number(6), S_OK);
    auto [x, y] = CentreOf(State().LabelPEQ(1));

    ASSERT_EQ(embedded->PostPointer(PointerAction::Down, x, y, 1, 0), S_OK);
    BOOL pending = false;
    ASSERT_EQ(embedded->HasPendingInput(&pending), S_OK);
    EXPECT_TRUE(pending);
    EXPECT_TRUE(site->shapes.empty());

    ASSERT_EQ(embedded->Pump(), S_OK);
    ASSERT_EQ(embedded->HasPendingInput(&pending), S_OK);
    EXPECT_FALSE(pending);
    EXPECT_EQ(State().Sel_Band, 1);
    EXPECT_EQ(site->shapes, std::vector<LONG> { 5 });
    EXPECT_GE(site->collects, 1);

    ASSERT_EQ(embedded->PostPointer(PointerAction::Up, x, y, 1, 0), S_OK);
    ASSERT_EQ(embedded->Pump(), S_OK);
    EXPECT_EQ(site->shapes, (std::vector<LONG> { 5, 0 }));
}

TEST_F(EmbeddingTest, AFullQueueRefusesInputWithItsOwnStatus)
{
    // Moves outside every element: dispatching them does nothing.
    for (size_t i = 0; i < framework::MessageQueue::MaxPending; ++i)
        ASSERT_EQ(embedded->PostPointer(PointerAction::Move, 1, 1, 0, 0), S_OK);
    // One post past MaxPending is refused with a status, and PostPointerTo meets the same limit
    // because both feed one queue.
    EXPECT_EQ(embedded->PostPointer(PointerAction::Move, 1, 1, 0, 0), EMBED_E_INPUTQUEUEFULL);
    EXPECT_EQ(embedded->PostPointerTo(u"LabelPEQ", 0, PointerAction::Down, 1, 0, 0), EMBED_E_INPUTQUEUEFULL);
    ASSERT_EQ(embedded->Pump(), S_OK);
    BOOL pending = 1;
    ASSERT_EQ(embedded->HasPendingInput(&pending), S_OK);
    EXPECT_FALSE(pending);
    EXPECT_EQ(embedded->PostPointer(PointerAction::Move, 1, 1, 0, 0), S_OK);
}

TEST_F(EmbeddingTest, InputPostedStraightToAnElement)
{
    ASSERT_EQ(embedded->SetExtent(10380, 3765), S_OK);
    ASSERT_EQ(control->put_LP_Enable(VARIANT_TRUE), S_OK);
    ASSERT_EQ(embedded->PostPointerTo(u"LabelHLP", 0, PointerAction::Down, 1, 10, 10), S_OK);
    ASSERT_EQ(embedded->Pump(), S_OK);
    EXPECT_EQ(site->shapes, std::vector<LONG> { 9 });
    EXPECT_EQ(State().Picture1.MousePointer(), 9);
}

TEST_F(EmbeddingTest, InputTheSiteHoldsIsCollectedInsideARedraw)
{
    ASSERT_EQ(embedded->SetExtent(10380, 3765), S_OK);
    ASSERT_EQ(control->put_EQ_Number(6), S_OK);
    auto [x, y] = CentreOf(State().LabelPEQ(0));
    // This press starts the drag that the collected move then continues.
    ASSERT_EQ(embedded->PostPointer(PointerAction::Down, x, y, 1, 0), S_OK);
    ASSERT_EQ(embedded->Pump(), S_OK);

    // The site holds one move and hands it over when the control asks.
    bool held = true;
    // The flag hands over one move. Without it, a redraw caused by the collected move could ask
    // again and be given another.
    site->onCollectInput = [&] {
        if (held) {
            held = false;
            EXPECT_EQ(embedded->PostPointer(PointerAction::Move, x + 1500, y, 1, 0), S_OK);
        }
    };
    float before = State().Band_F(0, 0);
    // No Pump follows this put: the move is posted, dispatched and applied before the call
    // returns.
    ASSERT_EQ(control->put_EQ_dB(1), S_OK);  // its redraw runs DoEvents
    EXPECT_FALSE(held);
    EXPECT_GT(State().Band_F(0, 0), before) << "the collected move was not dispatched";
}

TEST_F(EmbeddingTest, DiagnosticStateIsTheControlsJson)
{
    ASSERT_EQ(control->put_EQ_Number(4), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(embedded->GetDiagnosticState(&text), S_OK);
    auto state = nlohmann::json::parse(Utf16ToUtf8(BstrView(text)));
    SysFreeString(text);
    EXPECT_EQ(state["Band_Count"], 4);
    EXPECT_EQ(state["controls"]["LabelPEQ"].size(), 15u);
}

TEST_F(EmbeddingTest, SiteIsReleasedWhenReplacedAndOnDestruction)
{
    auto other = MakeObject<RecordingSite>();
    // SetSite takes a reference to the new site and gives back the one to the old, so site drops
    // to 1 while other counts its variable and the control.
    ASSERT_EQ(embedded->SetSite(other.Get()), S_OK);
    EXPECT_EQ(ReferenceCount(site.Get()), 1u);
    EXPECT_EQ(ReferenceCount(other.Get()), 2u);

    // The container lets go without clearing the site: the control goes and
    // releases it, so the container is not kept alive by its own control.
    embedded.Reset();
    control.Reset();
    EXPECT_EQ(ReferenceCount(other.Get()), 1u);
}

// A site and a sink that call into the control through the plain pointers
// they kept, when the control releases them as it is destroyed.
class ReenteringSite final : public Object<IEmbeddingSite> {
public:
    // Keeps plain references and counts nothing: a counted one would form a cycle with the
    // control, and neither would go. The results must outlive the site, as its destructor writes
    // there.
    ReenteringSite(IEmbeddedControl& control, std::vector<HRESULT>& results)
        : m_control(control)
        , m_results(results)
    {
    }
    // Runs inside the control's destruction, when the control gives up the last reference to its
    // site. Every call made here is expected to be refused.
    ~ReenteringSite() override
    {
        m_results.push_back(m_control.SetSite(nullptr));
        LONG width = 0, height = 0;
        m_results.push_back(m_control.GetExtent(&width, &height));
        m_results.push_back(m_control.Pump());
        void* kept = nullptr;
        // Success here would hand out a counted reference to an object that is already going, and
        // releasing it could start the destruction a second time.
        m_results.push_back(m_control.QueryInterface(IID_IUnknown, &kept));
    }
    HRESULT OnFrameDue() override { return S_OK; }
    HRESULT OnPointerShapeChanged(LONG) override { return S_OK; }
    HRESULT OnHandlerError(LONG, LPCOLESTR) override { return S_OK; }
    HRESULT OnCollectInput() override { return S_OK; }

private:
    IEmbeddedControl& m_control;
    std::vector<HRESULT>& m_results;
};

class ReenteringSink final : public Object<IDispatch> {
public:
    ReenteringSink(vandrel::_UserControl1& control, IConnectionPoint& point, std::vector<HRESULT>& results)
        : m_control(control)
        , m_point(point)
        , m_results(results)
    {
    }
    // Adds two statuses to the site's four. The property put and the new connection go in through
    // other interfaces, so the refusal has to cover these as well.
    ~ReenteringSink() override
    {
        m_results.push_back(m_control.put_EQ_Number(3));
        auto again = MakeObject<NotifySink>();
        DWORD cookie = 0;
        m_results.push_back(m_point.Advise(again.Get(), &cookie));
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return S_OK; }

private:
    vandrel::_UserControl1& m_control;
    IConnectionPoint& m_point;
    std::vector<HRESULT>& m_results;
};

TEST_F(EmbeddingTest, ACallMadeWhileTheControlIsDestroyedFailsCleanly)
{
    std::vector<HRESULT> results;
    // The temporary pointer goes at the end of the statement and leaves the control with the one
    // reference to the site.
    ASSERT_EQ(embedded->SetSite(MakeObject<ReenteringSite>(*embedded, results).Get()), S_OK);
    ComPtr<IConnectionPointContainer> points;
    ASSERT_EQ(control.As(points), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(points->FindConnectionPoint(IID_IPropertyNotifySink, point.Put()), S_OK);
    {
        auto sink = MakeObject<ReenteringSink>(*control, *point, results);
        Advise(vandrel::DIID___UserControl1, static_cast<IDispatch*>(sink.Get()));
    }
    // Both pointers would keep the control alive, so they must go before the last two references
    // below.
    point.Reset();
    points.Reset();

    // The control holds the only references to both; they go with it, and
    // it goes once (the fixture counts the objects left).
    embedded.Reset();
    control.Reset();
    // Four statuses come from the site and two from the sink. All are the same, so the order in
    // which the control releases the two does not matter.
    EXPECT_EQ(results, std::vector<HRESULT>(6, E_UNEXPECTED));
}

}
}
