// The frame as a display list (IEmbeddedControlFrame), for a container that
// plays it itself: the list Draw plays, the site's colours applied, the
// frame marked painted, bad arguments refused without a list.

#include "control_fixture.h"
#include "framework/display_list.h"

#include <limits>

namespace vandrel::testing {
namespace {

using vandrel::framework::DisplayList;

class FrameTest : public ControlTest {
protected:
    // The base set-up runs first because the frame interface is queried from its control. The
    // extent of 10380 by 3765 comes to 692 by 251 pixels at 15 units per pixel and scale 1.
    void SetUp() override
    {
        ControlTest::SetUp();
        ASSERT_EQ(control.As(frames), S_OK);
        ASSERT_EQ(embedded->SetExtent(10380, 3765), S_OK);
    }

    void TearDown() override
    {
        // Released before the base tears down, so that no interface reference outlives the
        // fixture's control.
        frames.Reset();
        ControlTest::TearDown();
    }

    ComPtr<IEmbeddedControlFrame> frames;
};

// The item counts are compared before the loop, so one index serves both lists without running
// past the shorter one.
bool SameList(const DisplayList& a, const DisplayList& b)
{
    if (a.width != b.width || a.height != b.height || a.items.size() != b.items.size())
        return false;
    for (size_t i = 0; i < a.items.size(); ++i) {
        if (!vandrel::framework::SameItem(a.items[i], b.items[i], a, b))
            return false;
    }
    return true;
}

TEST_F(FrameTest, GivesTheFrameTheRendererBuildsAndMarksItPainted)
{
    // The scale goes up and then down again, so a list kept from an earlier scale would fail the
    // comparison.
    for (double scale : { 1.0, 2.0, 1.5 }) {
        const DisplayList* frame = nullptr;
        ASSERT_EQ(frames->GetFrame(scale, &frame), S_OK);
        ASSERT_NE(frame, nullptr);
        DisplayList expected;
        vandrel::framework::BuildDisplayList(State().UserControl, scale, nullptr, expected);
        EXPECT_TRUE(SameList(*frame, expected)) << "scale " << scale;
        auto size = vandrel::framework::ImageSize(State().UserControl, scale);
        EXPECT_EQ(frame->width, size.width);
        EXPECT_EQ(frame->height, size.height);
        EXPECT_FALSE(State().UserControl.FrameDue());
    }
}

TEST_F(FrameTest, RefusesBadArgumentsWithoutAList)
{
    // A non-null start value, never dereferenced, so that the null check below proves the refused
    // call cleared the output.
    const DisplayList* frame = reinterpret_cast<const DisplayList*>(this);
    EXPECT_EQ(frames->GetFrame(0, &frame), E_INVALIDARG);
    EXPECT_EQ(frame, nullptr);
    // NaN makes every ordered comparison false, so a plain test for scale <= 0 would let it
    // through.
    EXPECT_EQ(frames->GetFrame(std::numeric_limits<double>::quiet_NaN(), &frame), E_INVALIDARG);
    EXPECT_EQ(frames->GetFrame(1, nullptr), E_POINTER);
}

}
}
