// The spectrum behind the curve: handed over, switched and coloured through
// ISpectrumView, drawn between the grid and the curve.

#include "control_fixture.h"
#include "framework/render.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace vandrel::testing {
namespace {

class AnalyzerTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        ASSERT_EQ(embedded->SetExtent(10380, 3765), S_OK);
        ASSERT_EQ(control.As(view), S_OK);
    }

    void TearDown() override
    {
        view.Reset();
        ControlTest::TearDown();
    }

    // The canvas lines drawn in the analyzer's colour, and where the first
    // line of the curve's colour comes.
    size_t AnalyzerLines()
    {
        const auto& lines = State().Picture1.Lines();
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) { return line.color == State().Analyzer.color; }));
    }

    ComPtr<ISpectrumView> view;
};

// A falling spectrum from 20 Hz to 20 kHz.
const double Frequencies[] = { 20, 100, 1000, 5000, 20000 };
const double Levels[] = { 0, -6, -12, -20, -40 };

}

TEST_F(AnalyzerTest, OffByDefaultThenDrawnBetweenGridAndCurve)
{
    BOOL on = 1;
    OLE_COLOR color = 0;
    ASSERT_EQ(view->GetAnalyzer(&on, &color), S_OK);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(color, 0x00503C28u);
    EXPECT_EQ(view->GetAnalyzer(nullptr, &color), E_POINTER);

    ASSERT_EQ(view->SetSpectrum(Frequencies, Levels, 5), S_OK);
    EXPECT_EQ(AnalyzerLines(), 0u) << "not shown while off";

    ASSERT_EQ(view->SetAnalyzer(1, color), S_OK);
    const auto& lines = State().Picture1.Lines();
    const size_t filled = AnalyzerLines();
    // One column a pixel across the plotted decades.
    EXPECT_GT(filled, 300u);
    // Every column of the area comes before the curve's first segment, and
    // runs down to the canvas's bottom.
    const auto firstCurve = std::find_if(lines.begin(), lines.end(), [&](const auto& line) { return line.color == State().Curve_BackColor; });
    ASSERT_NE(firstCurve, lines.end());
    for (auto line = lines.begin(); line != firstCurve; ++line) {
        if (line->color != State().Analyzer.color)
            continue;
        EXPECT_EQ(line->x1, line->x2);
        EXPECT_EQ(line->y2, State().Picture1.Height());
        EXPECT_GE(line->y1, 0);
        EXPECT_LE(line->y1, line->y2);
    }
    EXPECT_EQ(static_cast<size_t>(std::count_if(lines.begin(), firstCurve, [&](const auto& line) { return line.color == State().Analyzer.color; })), filled);

    ASSERT_EQ(view->SetAnalyzer(1, 0x00102030), S_OK);
    EXPECT_EQ(State().Analyzer.color, 0x00102030u);
    EXPECT_EQ(AnalyzerLines(), filled) << "drawn again in the new colour";

    ASSERT_EQ(view->SetAnalyzer(0, 0x00102030), S_OK);
    EXPECT_EQ(AnalyzerLines(), 0u) << "switched off";
    ASSERT_EQ(view->SetAnalyzer(1, 0x00102030), S_OK);
    ASSERT_EQ(view->SetSpectrum(nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(AnalyzerLines(), 0u) << "count 0 clears it";
}

TEST_F(AnalyzerTest, BadSpectraChangeNothing)
{
    ASSERT_EQ(view->SetAnalyzer(1, 0x00503C28), S_OK);
    ASSERT_EQ(view->SetSpectrum(Frequencies, Levels, 5), S_OK);
    const size_t filled = AnalyzerLines();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> frequencies, levels;
        HRESULT expected;
    };
    const Case cases[] = {
        { "zero frequency", { 0, 100 }, { 0, 0 }, E_INVALIDARG },
        { "negative frequency", { -5, 100 }, { 0, 0 }, E_INVALIDARG },
        { "not ascending", { 100, 100 }, { 0, 0 }, E_INVALIDARG },
        { "NaN frequency", { nan, 100 }, { 0, 0 }, E_INVALIDARG },
        { "NaN level", { 50, 100 }, { nan, 0 }, E_INVALIDARG },
        { "infinite level", { 50, 100 }, { 0, std::numeric_limits<double>::infinity() }, E_INVALIDARG },
        { "level past the bound", { 20, 1000, 20000 }, { -10, 1e307, -10 }, E_INVALIDARG },
        { "level just past the bound", { 50, 100 }, { 0, -ISpectrumView::MaxSpectrumLevel - 1 }, E_INVALIDARG },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view->SetSpectrum(c.frequencies.data(), c.levels.data(), static_cast<ULONG>(c.frequencies.size())), c.expected) << c.name;
        EXPECT_EQ(State().Analyzer.spectrum.size(), 5u) << c.name;
    }
    EXPECT_EQ(view->SetSpectrum(nullptr, Levels, 5), E_POINTER);
    EXPECT_EQ(view->SetSpectrum(Frequencies, Levels, ISpectrumView::MaxSpectrumPoints + 1), E_INVALIDARG);
    EXPECT_EQ(AnalyzerLines(), filled);
}

// The columns are placed once for a spectrum and a scale and kept while a
// drag redraws; a resize places them again, as a fresh placing would.
TEST_F(AnalyzerTest, ColumnsAreKeptAcrossRedrawsAndPlacedAgainOnAResize)
{
    ASSERT_EQ(view->SetSpectrum(Frequencies, Levels, 5), S_OK);
    ASSERT_EQ(view->SetAnalyzer(1, 0x00102030), S_OK);
    auto analyzerLines = [&] {
        std::vector<std::array<float, 4>> found;
        for (const auto& line : State().Picture1.Lines()) {
            if (line.color == State().Analyzer.color)
                found.push_back({ line.x1, line.y1, line.x2, line.y2 });
        }
        return found;
    };
    const auto atDesignSize = analyzerLines();
    ASSERT_EQ(control->put_EQ_dB(3), S_OK);
    EXPECT_EQ(analyzerLines(), atDesignSize) << "a redraw at the same scale";

    ASSERT_EQ(embedded->SetExtent(7000, 3000), S_OK);
    const auto resized = analyzerLines();
    EXPECT_NE(resized, atDesignSize);
    State().Analyzer.placed.placed = false;
    ASSERT_EQ(control->put_EQ_dB(4), S_OK);
    EXPECT_EQ(analyzerLines(), resized) << "the same as columns placed afresh";
}

// Whatever spectrum the control accepts, at whatever extent, draws: the
// puts after it work, and the columns held do not grow with the extent.
TEST_F(AnalyzerTest, EveryAcceptedSpectrumDrawsAtEveryExtent)
{
    ASSERT_EQ(view->SetAnalyzer(1, 0x00102030), S_OK);
    const double frequencies[] = { 20, 1000, 20000 };
    const double bound = ISpectrumView::MaxSpectrumLevel;
    const double extremes[][3] = { { -10, 1e307, -10 }, { -bound, bound, -bound }, { bound, -bound, bound } };
    for (const auto& levels : extremes) {
        const HRESULT expected = levels[1] == 1e307 ? E_INVALIDARG : S_OK;
        ASSERT_EQ(view->SetSpectrum(frequencies, levels, 3), expected) << levels[1];
        EXPECT_EQ(control->put_EQ_F(500), S_OK) << levels[1];
        EXPECT_EQ(control->put_EQ_Number(5), S_OK) << levels[1];
        EXPECT_EQ(embedded->SetExtent(7000, 3000), S_OK) << levels[1];
        EXPECT_EQ(embedded->SetExtent(10380, 3765), S_OK) << levels[1];
        EXPECT_EQ(view->SetAnalyzer(0, 0x00102030), S_OK);
        EXPECT_EQ(view->SetAnalyzer(1, 0x00102030), S_OK);
    }
    ASSERT_GT(AnalyzerLines(), 0u);
    ASSERT_EQ(embedded->SetExtent(300000000, 3765), S_OK);
    EXPECT_LE(State().Analyzer.placed.columns.size(), 32769u);
    EXPECT_GT(State().Analyzer.placed.columns.size(), 1000u);
}

// A SetSpectrum or SetAnalyzer whose redraw raises changes nothing: the
// analyzer keeps what it had (a band whose Q the state holds at 0 makes the
// curve's formulas fault).
TEST_F(AnalyzerTest, ACallWhoseRedrawFailsChangesNothing)
{
    ASSERT_EQ(view->SetSpectrum(Frequencies, Levels, 5), S_OK);
    ASSERT_EQ(control->put_EQ_Number(1), S_OK);
    for (int set = 0; set < ParameterSets; ++set)
        State().Band_Q(set, 0) = 0;
    EXPECT_NE(view->SetAnalyzer(1, 0x00102030), S_OK);
    EXPECT_EQ(State().Analyzer.show, 0);
    EXPECT_EQ(State().Analyzer.color, 0x00503C28u);

    State().Analyzer.show = framework::True;
    const double frequencies[] = { 50, 500 };
    const double levels[] = { -3, -9 };
    EXPECT_NE(view->SetSpectrum(frequencies, levels, 2), S_OK);
    ASSERT_EQ(State().Analyzer.spectrum.size(), 5u);
    EXPECT_EQ(State().Analyzer.spectrum[1].frequency, 100);
}

}

namespace vandrel::testing {

// The spectrum is one filled shape under the grid: the grid's pixels stay
// the grid's, and no line is stroked in the analyzer's colour.
TEST_F(AnalyzerTest, DrawnAsOneAreaUnderTheGrid)
{
    const double frequencies[] = { 20, 20000 };
    const double levels[] = { 10, 10 };
    ASSERT_EQ(view->SetSpectrum(frequencies, levels, 2), S_OK);
    auto frame = [&] {
        vandrel::framework::DisplayList list;
        vandrel::framework::BuildDisplayList(State().UserControl, 1, nullptr, list);
        return list;
    };
    const auto off = frame();
    ASSERT_EQ(view->SetAnalyzer(1, 0x00503C28), S_OK);
    const auto on = frame();
    const vandrel::framework::Rgb analyzer = vandrel::framework::ResolveColor(0x00503C28);
    size_t areas = 0;
    for (const auto& item : on.items) {
        areas += item.kind == vandrel::framework::DisplayKind::Area ? 1 : 0;
        EXPECT_FALSE(item.kind == vandrel::framework::DisplayKind::Stroke && item.color == analyzer);
    }
    EXPECT_EQ(areas, 1u);

    // Every pixel of a grid line without the analyzer keeps its colour with
    // it; the canvas between them takes the analyzer's.
    const vandrel::framework::Rgb grid = vandrel::framework::ResolveColor(State().Net_BackColor);
    const uint32_t gridArgb = 0xFF000000u | (uint32_t { grid.r } << 16) | (uint32_t { grid.g } << 8) | grid.b;
    const uint32_t analyzerArgb = 0xFF000000u | (uint32_t { analyzer.r } << 16) | (uint32_t { analyzer.g } << 8) | analyzer.b;
    vandrel::framework::RenderedImage before(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, off.width, off.height));
    vandrel::framework::RenderedImage after(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, on.width, on.height));
    for (auto [list, image] : { std::pair { &off, &before }, std::pair { &on, &after } }) {
        cairo_t* context = cairo_create(image->Get());
        vandrel::framework::Play(*list, context);
        cairo_destroy(context);
    }
    size_t gridPixels = 0, filled = 0;
    for (int y = 0; y < before.Height(); ++y) {
        for (int x = 0; x < before.Width(); ++x) {
            if (before.Pixel(x, y) == gridArgb) {
                ++gridPixels;
                EXPECT_EQ(after.Pixel(x, y), gridArgb) << x << ", " << y;
            }
            filled += after.Pixel(x, y) == analyzerArgb ? 1 : 0;
        }
    }
    EXPECT_GT(gridPixels, 1000u);
    EXPECT_GT(filled, 30000u);
}

}
