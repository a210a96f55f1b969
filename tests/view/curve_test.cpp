/*
 * Drives DrawCurve on a control laid out at its design extent and checks what it leaves behind:
 * the stored sweep in Curve(), the segments on Picture1, Last_X and Markers_Dirty. A test first
 * changes band or edge fields and then calls Redraw, which hands band 0 to the drawing.
 * PlottedFrequencies and Find reduce the sweep to its frequencies, so that the order of step
 * points and inserted band centres can be compared. The failure tests put an unusable value in a
 * field and check which state survives the RuntimeError.
 */
#include "view/curve.h"
#include "control/initialization.h"
#include "view/grid.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vandrel;

namespace {

class Sweep : public ::testing::Test {
protected:
    void SetUp() override
    {
        Initialize(uc);
        uc.UserControl.SetSize(UserControl1::DesignWidth, UserControl1::DesignHeight);
        // Has to follow SetSize: the scales the tests calculate with come from the extent set
        // there.
        Resize(uc);
    }

    std::vector<Single> PlottedFrequencies() const
    {
        std::vector<Single> frequencies;
        const auto& curve = uc.Curve();
        for (size_t i = 0; i < curve.count; ++i)
            frequencies.push_back(curve.points[i].F);
        return frequencies;
    }

    // The index of the first run of `run` in the plotted frequencies, or -1.
    long Find(const std::vector<Single>& run) const
    {
        auto plotted = PlottedFrequencies();
        // Compares exact Single values in adjacent places, so an extra or missing point inside the
        // run gives -1.
        auto found = std::search(plotted.begin(), plotted.end(), run.begin(), run.end());
        return found == plotted.end() ? -1 : found - plotted.begin();
    }

    // Puts 20 Hz at x = 100. At the design extent anything below about 18.6 Hz gets a negative x.
    double FreqToXForTest(double f) const { return 100 + (std::log(f) - std::log(20.0)) * uc.X_Scale; }

    void Redraw()
    {
        Integer band = 0;
        DrawCurve(uc, band);
    }

    UserControl1 uc;
};

}

TEST_F(Sweep, NoBandsPlotsTheStepPointsFlat)
{
    uc.Band_Count = 0;
    Redraw();
    const auto& curve = uc.Curve();
    // The other tests build on this number: each band centre that is plotted adds one to 254.
    ASSERT_EQ(curve.count, 254u);
    EXPECT_EQ(curve.points[0].F, 16.1f);
    EXPECT_EQ(curve.points[253].F, 23973.0f);
    for (size_t i = 0; i < curve.count; ++i)
        EXPECT_EQ(curve.points[i].dB, 0) << i;
}

TEST_F(Sweep, BandCentresAreInsertedBeforeTheNextStepPoint)
{
    // The defaults: six bands at 100 .. 600 Hz.
    Redraw();
    EXPECT_EQ(uc.Curve().count, 260u);
    EXPECT_GE(Find({ 99.2f, 100, 102 }), 0);
    EXPECT_GE(Find({ 198, 200, 204 }), 0);
    EXPECT_GE(Find({ 500, 500, 515 }), 0) << "a step point equal to a band centre is plotted twice";
}

TEST_F(Sweep, BandsBelowOneStepPointGoInIndexOrder)
{
    uc.Band_Count = 2;
    uc.Band_F(0, 0) = 1010;
    uc.Band_F(0, 1) = 1005;
    Redraw();
    // 1010 and 1005 both fall between the steps 1000 and 1029. They are not sorted, so the curve
    // runs back from 1010 to 1005 there.
    EXPECT_GE(Find({ 972, 1000, 1010, 1005, 1029 }), 0);
}

TEST_F(Sweep, BandsOutsideTheSweep)
{
    uc.Band_Count = 2;
    uc.Band_F(0, 0) = 10;
    uc.Band_F(0, 1) = 30000;
    Redraw();
    auto plotted = PlottedFrequencies();
    // 10 Hz lies below the first step, 16.1, and so leads the sweep. 30000 lies beyond the last
    // step, 23973, with no later step to be inserted before, which leaves 254 + 1 points.
    EXPECT_EQ(plotted.front(), 10);
    EXPECT_EQ(std::count(plotted.begin(), plotted.end(), 30000.0f), 0);
    EXPECT_EQ(plotted.size(), 255u);
}

TEST_F(Sweep, NarrowPeakShowsItsFullGainAtItsCentre)
{
    uc.Band_Count = 1;
    uc.Band_F(0, 0) = 1014;  // between the step points 1000 and 1029
    uc.Band_Q(0, 0) = 30;
    uc.Band_dB(0, 0) = 12;
    Redraw();
    const auto& curve = uc.Curve();
    auto plotted = PlottedFrequencies();
    auto centre = std::find(plotted.begin(), plotted.end(), 1014.0f) - plotted.begin();
    // At such a high Q the neighbouring steps miss the top of the peak, so the inserted centre is
    // what carries the full 12 dB.
    EXPECT_NEAR(curve.points[static_cast<size_t>(centre)].dB, 12, 0.0001);
}

TEST_F(Sweep, PointsAreMappedToTheCanvas)
{
    Redraw();
    const auto& curve = uc.Curve();
    for (size_t i = 0; i < curve.count; ++i) {
        const auto& point = curve.points[i];
        EXPECT_EQ(point.y, static_cast<Single>((20.0 - point.dB) * uc.Y_Scale));
        // Worked out in double and rounded to Single once, because the comparison is exact.
        EXPECT_EQ(point.x, static_cast<Single>(100 + (std::log(static_cast<double>(point.F)) - std::log(20.0)) * uc.X_Scale));
    }
    // Every point right of the canvas's left edge is joined to the next.
    size_t joined = 0;
    for (size_t i = 0; i + 1 < curve.count; ++i)
        joined += curve.points[i].x > 0 ? 1 : 0;
    EXPECT_EQ(uc.Picture1.Lines().size(), joined);
}

TEST_F(Sweep, ZeroQFailsAtTheFirstPointAndLeavesTheMarkers)
{
    uc.Band_Q(0, 2) = 0;
    uc.Markers_Dirty = -1;
    Single markerLeft = uc.LabelPEQ(0).Left();
    // Gives band 0 a new place to go, so an unchanged label proves that the marker step was not
    // reached.
    uc.Band_F(0, 0) = 5000;
    try {
        Redraw();
        FAIL() << "no error";
    } catch (const vandrel::framework::RuntimeError& error) {
        EXPECT_EQ(error.number(), vandrel::framework::ErrorNumber::DivisionByZero);
    }
    EXPECT_TRUE(uc.Picture1.Lines().empty());
    // The canvas is reset to the cached grid and Last_X to -1 before the first point is
    // calculated, so both show even after the failure.
    EXPECT_EQ(uc.Picture1.GetPicture(), uc.Image1.GetPicture()) << "the bare grid";
    EXPECT_EQ(uc.Last_X, -1);
    EXPECT_EQ(uc.Markers_Dirty, -1);
    EXPECT_EQ(uc.LabelPEQ(0).Left(), markerLeft);
}

TEST_F(Sweep, FaultMidwayKeepsTheSegmentsDrawn)
{
    uc.Band_Count = 1;
    uc.Band_F(0, 0) = 1000;
    uc.Band_Q(0, 0) = INFINITY;  // the response divides 0 by 0 exactly at the centre
    uc.Markers_Dirty = -1;
    // Read before the throw, since a sweep that fails must leave the stored one as it was.
    size_t completedBefore = uc.Curve().count;
    EXPECT_THROW(Redraw(), vandrel::framework::RuntimeError);

    EXPECT_FALSE(uc.Picture1.Lines().empty());
    const auto& last = uc.Picture1.Lines().back();
    EXPECT_EQ(uc.Last_X, last.x2);
    // 972 is the last step below the centre at 1000, so the final segment ends there.
    EXPECT_EQ(uc.Last_X, static_cast<Single>(FreqToXForTest(972)));
    EXPECT_EQ(uc.Markers_Dirty, -1) << "the marker step did not run";
    EXPECT_EQ(uc.Curve().count, completedBefore) << "an unfinished sweep is not the last completed one";
}

TEST_F(Sweep, ZeroFrequenciesFault)
{
    uc.Edge_On(0, 0) = -1;
    uc.Edge_F(0, 0) = 0;  // the low-pass divides by its cutoff
    EXPECT_THROW(Redraw(), vandrel::framework::RuntimeError);
    EXPECT_TRUE(uc.Picture1.Lines().empty());

    // Switched off again so that the second fault can come from the band alone.
    uc.Edge_On(0, 0) = 0;
    uc.Band_F(0, 0) = 0;  // inserted before the first step point, then 0 / 0
    EXPECT_THROW(Redraw(), vandrel::framework::RuntimeError);
    EXPECT_TRUE(uc.Picture1.Lines().empty());
    EXPECT_EQ(uc.Markers_Dirty, 0) << "it was 0 before and stays";
}

TEST_F(Sweep, TooManyBandsIsASubscriptError)
{
    // One more than the 16 bands there is room for, indices 0 to 15.
    uc.Band_Count = 17;
    try {
        Redraw();
        FAIL() << "no error";
    } catch (const vandrel::framework::RuntimeError& error) {
        EXPECT_EQ(error.number(), vandrel::framework::ErrorNumber::SubscriptOutOfRange);
    }
    uc.Band_Count = 16;  // band 15 takes part in the curve but has no marker
    uc.Markers_Dirty = 0;
    EXPECT_NO_THROW(Redraw());
    EXPECT_EQ(uc.Curve().count, 254u + 16u);
}

TEST_F(Sweep, NaNGainRaisesWhereTheSweepMeetsIt)
{
    // Band 1 already counts far from its centre, so the error comes before any segment is drawn.
    uc.Band_dB(0, 1) = std::nanf("");
    EXPECT_THROW(Redraw(), vandrel::framework::RuntimeError);
    EXPECT_TRUE(uc.Picture1.Lines().empty());
}

TEST_F(Sweep, SectionQIsLoadedFromTheEdgeCodes)
{
    uc.Edge_Type(0, 0) = 6;
    uc.Edge_Type(0, 1) = 3;
    Redraw();
    // Edge_Type is indexed by set and edge, Section_Q by edge first: code 6 on edge 0 fills row 0,
    // code 3 on edge 1 fills row 1. Places a code does not use read 0.
    EXPECT_EQ(uc.Section_Q(0, 3), 0.51f);
    EXPECT_EQ(uc.Section_Q(1, 1), 0.5412f);
    EXPECT_EQ(uc.Section_Q(1, 2), 0);
}
