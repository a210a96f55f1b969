/*
 * Checks the grid that Initialize, Resize, Put_GainScale and direct calls of DrawGrid produce.
 * Results are read from the lines cached in Image1's picture, from the LabeldB and LabelF arrays,
 * and from X_Scale and Y_Scale, which the curve and the markers use to turn frequency and gain
 * into positions. Small helpers flatten labels and lines into vectors so that whole lists can be
 * compared. Each test begins with Initialize, which already yields a complete grid; a later
 * SetSize takes effect once Resize is called.
 */
#include "view/grid.h"
#include "control/initialization.h"
#include "control/properties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vandrel;

namespace {

// Takes hidden labels as well, unlike ShownCaptions below.
std::vector<std::string> Captions(const vandrel::framework::ControlArray<vandrel::framework::Label>& labels)
{
    std::vector<std::string> captions;
    labels.ForEach([&](const vandrel::framework::Label& label) { captions.push_back(label.Caption()); });
    return captions;
}

std::vector<Single> Tops(const vandrel::framework::ControlArray<vandrel::framework::Label>& labels)
{
    std::vector<Single> tops;
    labels.ForEach([&](const vandrel::framework::Label& label) { tops.push_back(label.Top()); });
    return tops;
}

// The y of every horizontal line in the cached grid.
std::vector<Single> Rows(const UserControl1& uc)
{
    std::vector<Single> rows;
    for (const auto& line : uc.Image1.GetPicture()->lines) {
        // A vertical line changes in y and drops out. A row drawn at y = 0 still counts, which the
        // overflow test relies on.
        if (line.y1 == line.y2)
            rows.push_back(line.y1);
    }
    return rows;
}

const std::vector<std::string> FrequencyCaptions = { "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" };
// The blanks belong to the captions: each is padded to three characters, and the comparison is
// exact.
const std::vector<std::string> GainCaptions = { "+20", "+10", "  0", "-10", "-20", "-30" };

}

TEST(Grid, NewControlBeforeAnyResize)
{
    UserControl1 uc;
    Initialize(uc);
    EXPECT_EQ(Rows(uc), (std::vector<Single> { 627, 1254, 1881, 2508, 3135 }));
    EXPECT_EQ(Captions(uc.LabeldB), GainCaptions);
    EXPECT_EQ(Captions(uc.LabelF), FrequencyCaptions);
    EXPECT_EQ(uc.LabelF(0).Top(), 3185);
    EXPECT_NEAR(uc.X_Scale, 1264.52, 0.01);
    // Rows are 627 apart and 10 dB each, which makes 62.7 twips per dB.
    EXPECT_EQ(uc.Y_Scale, 62.7f);
    // 20 kHz is 1000 times 20 Hz, so this is its x. The span of 8735 twips divided by ln(1000),
    // about 6.908, gives the 1264.52 above.
    EXPECT_EQ(static_cast<Single>(100 + std::log(1000.0) * uc.X_Scale), 8835);
}

TEST(Grid, ResizeToTheDesignExtent)
{
    UserControl1 uc;
    Initialize(uc);
    uc.UserControl.SetSize(10380, 3765);
    Resize(uc);

    EXPECT_EQ(uc.Picture1.Left(), 360);
    EXPECT_EQ(uc.Picture1.Top(), 90);
    EXPECT_EQ(uc.Picture1.Width(), 10020);
    EXPECT_EQ(uc.Picture1.Height(), 3405);
    // The canvas is 10380 - 360 = 10020 wide. Leaving 400 free gives a span of 9620, and 9620 /
    // ln(1000) is about 1392.64.
    EXPECT_NEAR(uc.X_Scale, 1392.64, 0.01);
    EXPECT_EQ(uc.Y_Scale, 68.1f);
    EXPECT_EQ(Rows(uc), (std::vector<Single> { 681, 1362, 2043, 2724, 3405 }));
    // A gain label stands 100 above its row, measured from the canvas top at 90: 90 - 100 + 681 =
    // 671 for the second one.
    EXPECT_EQ(Tops(uc.LabeldB), (std::vector<Single> { -10, 671, 1352, 2033, 2714, 3395 }));
    uc.LabeldB.ForEach([](const vandrel::framework::Label& label) { EXPECT_EQ(label.Left(), 10); });
    EXPECT_EQ(uc.LabelF(0).Left(), 440);
    // 50 below the canvas: 90 + 3405 + 50.
    EXPECT_EQ(uc.LabelF(0).Top(), 3545);

    auto x = [&](double f) { return static_cast<Single>(100 + (std::log(f) - std::log(20.0)) * uc.X_Scale); };
    EXPECT_NEAR(x(20000), 9720, 0.01);
    EXPECT_NEAR(x(1000), 5548, 0.5);
    // Beyond the canvas width of 10020, so the 30 kHz line is out of sight at this size.
    EXPECT_NEAR(x(30000), 10285, 0.5);
    EXPECT_EQ(uc.Markers_Dirty, 0);
}

TEST(Grid, CachedImageHoldsOnlyTheGrid)
{
    UserControl1 uc;
    Initialize(uc);
    const auto& grid = *uc.Image1.GetPicture();
    // Five rows, the 20 Hz line and 30 vertical lines (1 and 10 kHz twice).
    EXPECT_EQ(grid.lines.size(), 5u + 1u + 30u);
    for (const auto& line : grid.lines) {
        EXPECT_EQ(line.color, RGB(150, 150, 150));
        EXPECT_EQ(line.width, 1);
    }
    EXPECT_EQ(grid.base, nullptr) << "no curve left under the grid";
    // The grid is drawn with width 1. The pen must be back at 2 afterwards, because the curve is
    // drawn with it.
    EXPECT_EQ(uc.Picture1.DrawWidth(), 2);

    size_t at1k = 0;
    // Rounded to Single in the same way as the drawn line, since the count below compares exactly.
    Single x1k = static_cast<Single>(100 + (std::log(1000.0) - std::log(20.0)) * uc.X_Scale);
    for (const auto& line : grid.lines)
        at1k += line.x1 == x1k && line.x2 == x1k ? 1 : 0;
    EXPECT_EQ(at1k, 2u);
}

TEST(Grid, SecondCallReusesTheLabels)
{
    UserControl1 uc;
    Initialize(uc);
    // Wrong on purpose: DrawGrid must overwrite both with 20 and 5 instead of reading them. The
    // bottom follows as 20 - 5 * 10 = -30.
    uc.Grid_TopdB = 7;
    uc.Grid_Divs = 3;
    DrawGrid(uc, uc.Net_BackColor);
    // Five divisions need six captions. The count stays at six because a repeated call finds the
    // labels loaded and does not load them again.
    EXPECT_EQ(uc.LabeldB.Count(), 6);
    EXPECT_EQ(uc.LabelF.Count(), 10);
    EXPECT_EQ(Captions(uc.LabeldB), GainCaptions);
    EXPECT_EQ(Captions(uc.LabelF), FrequencyCaptions);
    EXPECT_EQ(uc.Grid_BottomdB, -30);
    EXPECT_EQ(uc.Grid_TopdB, 20);
    EXPECT_EQ(uc.Grid_Divs, 5);
    uc.LabelF.ForEach([](const vandrel::framework::Label& label) { EXPECT_TRUE(label.Visible()); });
}

TEST(Grid, NarrowCanvasShowsTheThirtyKilohertzLine)
{
    UserControl1 uc;
    Initialize(uc);
    uc.UserControl.SetSize(4000, 2000);
    Resize(uc);
    Single x30k = static_cast<Single>(100 + (std::log(30000.0) - std::log(20.0)) * uc.X_Scale);
    // The line comes into view on canvases narrower than about 5500 twips. Here the canvas is 3640
    // wide and the line falls near 3530.
    EXPECT_LT(x30k, uc.Picture1.Width());
}

// Degenerate sizes: a control too small for the canvas gets an empty one.
TEST(Grid, DegenerateSizesDoNotFail)
{
    const struct {
        Single width, height;
    } sizes[] = { { 0, 0 }, { 360, 360 }, { 100, 100 }, { 660, 3765 }, { 10380, 1 }, { 1e7f, 1e7f }, { 2e9f, 3e9f } };
    for (const auto& size : sizes) {
        UserControl1 uc;
        Initialize(uc);
        uc.UserControl.SetSize(size.width, size.height);
        EXPECT_NO_THROW(Resize(uc)) << size.width << " x " << size.height;
        EXPECT_GE(uc.Picture1.Width(), 0);
        EXPECT_GE(uc.Picture1.Height(), 0);
        EXPECT_EQ(uc.Grid_TopdB, 20);
    }
}

TEST(Grid, OverflowingRowHeightSkipsOnlyItsSteps)
{
    UserControl1 uc;
    Initialize(uc);
    uc.Picture1.SetHeight(400000);  // s = 80000 does not fit 16 bits
    DrawGrid(uc, uc.Net_BackColor);
    // Each row is a multiple of s, so with s at 0 they collapse onto the top edge. Y_Scale is not
    // derived from s: 400000 / 50 dB = 8000.
    EXPECT_EQ(Rows(uc), (std::vector<Single> { 0, 0, 0, 0, 0 })) << "s stays 0";
    EXPECT_EQ(uc.Y_Scale, 8000);
    EXPECT_EQ(Captions(uc.LabelF), FrequencyCaptions);
    EXPECT_NE(uc.Image1.GetPicture(), nullptr);
}

TEST(Grid, ResizeReplacesTheVisibleMarkers)
{
    UserControl1 uc;
    Initialize(uc);
    uc.LabelPEQ(3).SetVisible(true);
    uc.LabelHLP(1).SetVisible(true);
    // Marker 4 is left hidden and read before the resize, to compare with markers 3 and 1, which
    // are shown and must move.
    Single hiddenLeft = uc.LabelPEQ(4).Left();
    uc.UserControl.SetSize(UserControl1::DesignWidth, UserControl1::DesignHeight);
    Resize(uc);

    // The label is 120 wide, so adding 60 gives its centre. Band 3 is at 400 Hz, which puts it
    // near x = 4272.
    EXPECT_NEAR(uc.LabelPEQ(3).Left() + 60, 100 + std::log(400 / 20.0) * uc.X_Scale, 0.01);
    EXPECT_EQ(uc.LabelPEQ(3).Top(), static_cast<Single>(20 * uc.Y_Scale - 200.0));
    EXPECT_EQ(uc.LabelHLP(1).Top(), 1242);
    EXPECT_EQ(uc.LabelPEQ(4).Left(), hiddenLeft) << "hidden markers stay where they were";
}

TEST(Grid, ResizeCompletesWhenAMarkerCannotBePlaced)
{
    UserControl1 uc;
    Initialize(uc);
    // Must be visible, or the resize would pass over it and never meet the bad frequency.
    uc.LabelHLP(1).SetVisible(true);
    // A negative frequency has no logarithm, so no x can be found. The error must stay with this
    // one marker.
    uc.Edge_F(uc.Set_Index, 1) = -5;  // as a host can put it: the marker cannot follow
    const Single left = uc.LabelHLP(1).Left();
    const Single top = uc.LabelHLP(1).Top();
    uc.LabelPEQ(3).SetVisible(true);
    uc.UserControl.SetSize(UserControl1::DesignWidth, UserControl1::DesignHeight);

    EXPECT_NO_THROW(Resize(uc));
    EXPECT_EQ(uc.Picture1.Width(), UserControl1::DesignWidth - uc.Picture1.Left()) << "the resize completed";
    EXPECT_EQ(uc.LabelHLP(1).Left(), left);
    EXPECT_EQ(uc.LabelHLP(1).Top(), top);
    EXPECT_NEAR(uc.LabelPEQ(3).Left() + 60, 100 + std::log(400 / 20.0) * uc.X_Scale, 0.01) << "the others still move";
}

namespace {

// Leaves out hidden labels, which stay in the array after a scale with more rows has been shown.
std::vector<std::string> ShownCaptions(const vandrel::framework::ControlArray<vandrel::framework::Label>& labels)
{
    std::vector<std::string> captions;
    labels.ForEach([&](const vandrel::framework::Label& label) {
        if (label.Visible())
            captions.push_back(label.Caption());
    });
    return captions;
}

}

// Each gain scale's rows and captions at the design size (canvas 3405
// twips high); the classic one comes back as it was, the rows a wider
// scale loaded hidden.
TEST(GainScaleGrid, RowsAndCaptionsFitEachRange)
{
    struct Case {
        Integer code;
        std::vector<std::string> captions;
        Integer rowHeight;
    };
    // The height of 3405 is divided by the number of rows and rounded: 3405 / 6 = 567.5 gives 568,
    // and 3405 / 8 = 425.6 gives 426. Rounding up can carry the last row slightly past the canvas,
    // as 6 * 568 = 3408 does. The order matters too: code 0 comes after the nine captions of code
    // 3, so three labels have to be hidden again.
    const Case cases[] = {
        { 1, { " +6", " +4", " +2", "  0", " -2", " -4", " -6" }, 568 },
        { 2, { "+12", " +8", " +4", "  0", " -4", " -8", "-12" }, 568 },
        { 3, { "+24", "+18", "+12", " +6", "  0", " -6", "-12", "-18", "-24" }, 426 },
        { 0, GainCaptions, 681 },
    };
    UserControl1 uc;
    Initialize(uc);
    uc.UserControl.SetSize(UserControl1::DesignWidth, UserControl1::DesignHeight);
    Resize(uc);
    for (const Case& c : cases) {
        Put_GainScale(uc, c.code);
        EXPECT_EQ(ShownCaptions(uc.LabeldB), c.captions) << c.code;
        std::vector<Single> rows = Rows(uc);
        // One fewer than the captions, because the topmost caption marks the canvas edge, where no
        // row is drawn.
        ASSERT_EQ(rows.size(), c.captions.size() - 1) << c.code;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i], static_cast<Single>(c.rowHeight * static_cast<Integer>(i + 1))) << c.code;
            // Each caption stands level with its row, as the classic ones do.
            EXPECT_EQ(uc.LabeldB(static_cast<int>(i + 1)).Top(), uc.Picture1.Top() - 100 + rows[i]) << c.code;
        }
    }
    EXPECT_EQ(Captions(uc.LabeldB).size(), 9u) << "elements are loaded once and kept";
    EXPECT_EQ(Tops(uc.LabeldB)[5], 3395);
}

TEST(GainScaleGrid, ACodeOutsideTheListIsRefusedBeforeAnythingChanges)
{
    UserControl1 uc;
    Initialize(uc);
    // -1 and 4 are the nearest values on either side of the valid codes 0 to 3.
    for (Integer code : { -1, 4, 6 }) {
        EXPECT_THROW(Put_GainScale(uc, code), framework::RuntimeError);
        EXPECT_EQ(uc.Gain_Scale, 0);
        EXPECT_EQ(uc.Grid_TopdB, 20);
    }
}
