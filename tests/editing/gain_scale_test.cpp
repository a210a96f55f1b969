// The zoomed gain scales: the dB <-> y mappings per range, and the band
// drag, the keys and the marker placement on a zoomed grid.

#include "control/properties.h"
#include "editing/inverse_mappings.h"
#include "tests/editing/drag_fixture.h"
#include "view/geometry.h"

#include <cmath>

using namespace vandrel;
using namespace vandrel::testing;

namespace {

class GainScale : public DragTest {
protected:
    void Zoom(Integer code) { Put_GainScale(uc, code); }
};

struct Range {
    Integer code, top, bottom;
};
const Range Ranges[] = { { 0, 20, -30 }, { 1, 6, -6 }, { 2, 12, -12 }, { 3, 24, -24 } };

// Every tenth of a dB of the range goes to its y and comes back from it;
// the edges of the range are the canvas's edges.
TEST_F(GainScale, DecibelsAndYRoundTripOnEveryRange)
{
    for (const Range& r : Ranges) {
        Zoom(r.code);
        ASSERT_EQ(uc.Grid_TopdB, r.top);
        ASSERT_EQ(uc.Grid_BottomdB, r.bottom);
        EXPECT_DOUBLE_EQ(dBToY(uc, r.top), 0) << r.code;
        EXPECT_NEAR(dBToY(uc, r.bottom), uc.Picture1.Height(), 1e-3) << r.code;
        for (int tenths = r.bottom * 10; tenths <= r.top * 10; ++tenths) {
            const Single g = static_cast<Single>(tenths / 10.0);
            const Single y = static_cast<Single>(dBToY(uc, g));
            ASSERT_EQ(GainAtY(y, uc.Y_Scale, uc.Grid_TopdB), g) << "range " << r.code << ", " << g << " dB";
        }
    }
}

// The classic range keeps its figures: 68.1 twips a dB at the design size.
TEST_F(GainScale, ZoomingInAndBackLeavesTheClassicScaleAsItWas)
{
    const Single yScale = uc.Y_Scale;
    Zoom(1);
    EXPECT_FLOAT_EQ(uc.Y_Scale, static_cast<Single>(3405.0 / 12));
    Zoom(0);
    EXPECT_EQ(uc.Y_Scale, yScale);
    EXPECT_EQ(uc.Y_Scale, 68.1f);
}

// At +-6 dB a drag follows the pointer in the finer scale and stops at the
// grid's edges, inside the looser dB_Max / dB_Min; the marker stays inside.
TEST_F(GainScale, BandDragOnAZoomedRange)
{
    Zoom(1);
    const auto& marker = uc.LabelPEQ(2);
    Point centre = CentreOf(marker);
    Press(centre.x, centre.y);
    Move(XOf(1000), YOf(3.4));
    EXPECT_EQ(uc.Band_F(0, 2), 1000.0f);
    EXPECT_EQ(uc.Band_dB(0, 2), 3.4f);
    EXPECT_EQ(host.peqout.back().dB, 3.4f);
    Move(XOf(1000), YOf(-2.2));
    EXPECT_EQ(uc.Band_dB(0, 2), -2.2f);

    Move(XOf(1000), -2000);  // far above the canvas: +6, not dB_Max's 12
    EXPECT_EQ(uc.Band_dB(0, 2), 6.0f);
    Move(XOf(1000), uc.Picture1.Height() + 2000);  // far below: -6, not dB_Min's -24
    EXPECT_EQ(uc.Band_dB(0, 2), -6.0f);
    Release(XOf(1000), uc.Picture1.Height() + 2000);
    EXPECT_TRUE(marker.Visible());
    EXPECT_GE(marker.Top(), 0);
    EXPECT_LE(marker.Top() + marker.Height(), uc.Picture1.Height());

    // Tighter host limits still win.
    Put_dB_Max(uc, 3);
    Press(CentreOf(marker).x, CentreOf(marker).y);
    Move(XOf(1000), -2000);
    EXPECT_EQ(uc.Band_dB(0, 2), 3.0f);
    Release(XOf(1000), -2000);
}

TEST_F(GainScale, KeysStopAtTheZoomedEdges)
{
    Zoom(1);
    uc.Band_dB(0, 0) = 5.8f;
    uc.Sel_Band = 0;
    PressKey(framework::Key::Tab);  // focuses the selected band
    PressKey(framework::Key::Up);   // + 0.5 dB, stopped at the +6 dB edge
    EXPECT_EQ(uc.Band_dB(0, 0), 6.0f);
    uc.Band_dB(0, 0) = -5.9f;
    PressKey(framework::Key::Down);
    EXPECT_EQ(uc.Band_dB(0, 0), -6.0f);
}

// A band beyond a zoomed range is drawn at the grid's edge, above or below
// its point as on the classic scale, and the curve passes through it as before.
TEST_F(GainScale, MarkersOfBandsBeyondTheRangeStayOnTheGraph)
{
    uc.Band_dB(0, 1) = 12;
    uc.Band_dB(0, 3) = -20;
    Put_LP_Enable(uc, -1);
    Zoom(2);
    EXPECT_EQ(uc.LabelPEQ(1).Top(), 0);  // +12 on +-12: its point is the top edge
    EXPECT_EQ(uc.LabelPEQ(3).Top(), uc.Picture1.Height() - uc.LabelPEQ(3).Height());
    uc.Band_dB(0, 1) = 6;
    PlaceBandMarker(uc, 1);
    EXPECT_FLOAT_EQ(uc.LabelPEQ(1).Top(), static_cast<Single>(YOf(6) - 200));
    // The edge markers stand on the 0 dB line, now the middle of the graph.
    EXPECT_FLOAT_EQ(uc.LabelHLP(0).Top() + uc.LabelHLP(0).Height() / 2, static_cast<Single>(uc.Picture1.Height() / 2));
}

}
