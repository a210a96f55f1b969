// A redraw from the memo draws exactly what a full sweep draws. Two controls
// take the same random configurations and edits, one with the memo off, and
// after every step their curves, segments, markers, section tables, events
// and faults must be the same to the bit.

#include "control/initialization.h"
#include "control/properties.h"
#include "view/curve.h"
#include "view/grid.h"
#include "view/plotting.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace vandrel;
using vandrel::framework::ErrorNumber;
using vandrel::framework::MouseAction;

namespace {

// What a host sees: the events and the faults handlers reported, as bits.
class Host final : public UserControl1Events, public framework::ControlSite {
public:
    // Five words an event, the floating-point ones as raw bits, so that a NaN equals itself and 0
    // differs from -0.
    void PEQOUT(Integer& Index, Single& F, Single& Q, Single& dB, Integer& TP) override
    {
        seen.insert(seen.end(), { static_cast<uint32_t>(Index), std::bit_cast<uint32_t>(F), std::bit_cast<uint32_t>(Q), std::bit_cast<uint32_t>(dB), static_cast<uint32_t>(TP) });
    }
    void HLPOUT(Integer& Index, Single& F) override
    {
        // The added 0xE000 marks the event's kind: index 1 is recorded as 0xE001, which a PEQOUT
        // with index 1 would record as plain 1.
        seen.insert(seen.end(), { 0xE000u + static_cast<uint32_t>(Index), std::bit_cast<uint32_t>(F) });
    }
    void HandlerError(const framework::RuntimeError& error) override
    {
        // A fault numbered 6 is recorded as 0xF006.
        seen.push_back(0xF000u + static_cast<uint32_t>(error.number()));
    }
    // Grows through the whole test and is never cleared, so each comparison covers the order of
    // all events so far.
    std::vector<uint32_t> seen;
};

// A control with the host that listens to it. The control keeps pointers to the host beside it, so
// a Twin must stay where it was built: a copy would report to the first one's host.
struct Twin {
    explicit Twin(bool memo)
    {
        // The one setting in which the twins differ. It is made before Initialize, and the host is
        // attached after it, so nothing raised during initialization is recorded.
        uc.Memo.enabled = memo;
        Initialize(uc);
        uc.Events = &host;
        uc.Site = &host;
    }
    UserControl1 uc;
    Host host;
};

uint32_t Bits(Single value) { return std::bit_cast<uint32_t>(value); }

// Everything a redraw leaves behind, as bits, so that NaNs compare too.
std::vector<uint32_t> Observe(const Twin& twin)
{
    const UserControl1& uc = twin.uc;
    std::vector<uint32_t> seen = twin.host.seen;
    auto add = [&](std::initializer_list<Single> values) {
        for (Single value : values)
            seen.push_back(Bits(value));
    };
    auto addControl = [&](const framework::Control& control) {
        add({ control.Left(), control.Top(), control.Width(), control.Height() });
        seen.push_back(control.Visible());
    };
    // Divides the host's record, whose length varies, from the state that follows.
    seen.push_back(0xC0DEu);
    for (const auto& line : uc.Picture1.Lines()) {
        add({ line.x1, line.y1, line.x2, line.y2 });
        seen.insert(seen.end(), { line.color, static_cast<uint32_t>(line.width) });
    }
    const auto& curve = uc.Curve();
    // The count goes in ahead of the points, and only the points in use are read, so leftovers
    // beyond the count cannot make the twins differ.
    seen.push_back(static_cast<uint32_t>(curve.count));
    for (size_t i = 0; i < curve.count; ++i)
        add({ curve.points[i].F, curve.points[i].dB, curve.points[i].x, curve.points[i].y });
    add({ uc.Last_X, uc.Last_Y });
    for (int e = 0; e < Edges; ++e) {
        for (int s = 0; s < SectionsPerEdge; ++s)
            add({ uc.Section_Q(e, s) });
    }
    // Every label is compared, whatever the band count, so a marker that should have been hidden
    // or left alone shows up as a difference.
    for (Integer i = 0; i < 15; ++i)
        addControl(uc.LabelPEQ(i));
    for (Integer i = 0; i < 2; ++i) {
        addControl(uc.LabelHLP(i));
        addControl(uc.Shape2(i));
        addControl(uc.Image2(i));
    }
    seen.push_back(static_cast<uint32_t>(uc.Markers_Dirty));
    return seen;
}

// Random configurations and edits, applied alike to both twins.
class Script {
public:
    // The seed fixes the whole run, but only with the same standard library: the engine's numbers
    // are standardized, the distributions' results are not.
    explicit Script(uint32_t seed)
        : m_random(seed)
    {
    }

    // From 0 to n - 1, so n must be at least 1.
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    double Between(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_random); }
    bool OneIn(int n) { return Below(n) == 0; }

    // A frequency on the log scale, now and then one of the sweep's own or
    // another band's, where points coincide.
    Single Frequency(const UserControl1& uc)
    {
        if (OneIn(6))
            return uc.Band_F(uc.Set_Index, Below(Bands));
        if (OneIn(6))
            return static_cast<Single>(std::round(Between(16, 24000)));
        // Uniform in the logarithm, so each octave between 8 and 30000 is equally likely.
        return static_cast<Single>(std::exp(Between(std::log(8.0), std::log(30000.0))));
    }

    // A value that makes a formula fault somewhere in the sweep.
    Single Fault()
    {
        // Zero and -1 have no real logarithm, NaN spreads through arithmetic, and 1e30 squared is
        // beyond a Single. 5000 is ordinary as a frequency but, as a gain in dB, means a ratio of
        // 10^250.
        const Single faults[] = { 0, -1, std::numeric_limits<Single>::quiet_NaN(), 1e30f, 5000 };
        return faults[Below(5)];
    }

    std::mt19937 m_random;
};

// One step: what it does to a control, given the same draws for both.
using Step = std::function<void(Twin&)>;

// Runs `step` on both twins and compares what each left and raised.
void Apply(Twin& memo, Twin& full, const Step& step, const std::string& what)
{
    // Gives the number of the fault the step raised, or nothing. Only RuntimeError is caught; any
    // other exception ends the test.
    auto run = [&](Twin& twin) -> std::optional<ErrorNumber> {
        try {
            step(twin);
        } catch (const framework::RuntimeError& error) {
            return error.number();
        }
        return std::nullopt;
    };
    // Both twins take the step before anything is compared. A step that faults is not the end of
    // it: the state it left half done must agree as well.
    auto memoFault = run(memo);
    auto fullFault = run(full);
    ASSERT_EQ(memoFault, fullFault) << what;
    ASSERT_EQ(Observe(memo), Observe(full)) << what;
}

// Makes all its draws now and returns a step that holds them by value. Drawing inside the step
// would advance the generator between the twins and give them different values. The reference is
// only read, to pick frequencies that coincide with a band's.
Step RandomConfiguration(Script& script, const UserControl1& reference)
{
    struct Band {
        Single F, Q, dB;
        Integer type;
    };
    std::vector<Band> bands;
    for (int b = 0; b < Bands; ++b) {
        bands.push_back({ script.Frequency(reference), static_cast<Single>(script.Between(0.2, 12)),
            static_cast<Single>(script.Between(-24, 18)), static_cast<Integer>(script.Below(4)) });
    }
    const Integer count = static_cast<Integer>(script.Below(16));
    // -1 is on and 0 off; an edge is on two times in three.
    const Flag edgeOn[2] = { static_cast<Flag>(script.OneIn(3) ? 0 : -1), static_cast<Flag>(script.OneIn(3) ? 0 : -1) };
    const Integer edgeType[2] = { static_cast<Integer>(script.Below(11)), static_cast<Integer>(script.Below(11)) };
    const Single edgeF[2] = { script.Frequency(reference), script.Frequency(reference) };
    const Integer set = static_cast<Integer>(script.OneIn(4) ? 1 : 0);
    return [=](Twin& twin) {
        UserControl1& uc = twin.uc;
        uc.Set_Index = set;
        for (int b = 0; b < Bands; ++b) {
            // The cells are written directly, with no property put to announce them. The band
            // count goes through its put, last, when the rest of the configuration is in place.
            uc.Band_F(set, b) = bands[static_cast<size_t>(b)].F;
            uc.Band_Q(set, b) = bands[static_cast<size_t>(b)].Q;
            uc.Band_dB(set, b) = bands[static_cast<size_t>(b)].dB;
            uc.Band_Type(set, b) = bands[static_cast<size_t>(b)].type;
        }
        for (int e = 0; e < Edges; ++e) {
            uc.Edge_On(set, e) = edgeOn[e];
            uc.Edge_Type(set, e) = edgeType[e];
            uc.Edge_F(set, e) = edgeF[e];
        }
        Put_EQ_Number(uc, count);
    };
}

// Input at a canvas point, as a container posts it.
void Post(UserControl1& uc, MouseAction action, Single x, Single y, Integer button)
{
    // Canvas coordinates become the control's by adding the picture's position. Dispatching at
    // once means each input is handled before the next is posted.
    uc.PostMouse(action, uc.Picture1.Left() + x, uc.Picture1.Top() + y, button, 0);
    uc.DispatchPending();
}

// Picks one of twelve edits and names it in `what` for the failure message. As in
// RandomConfiguration, every random choice is made here and captured; the step itself only replays
// it, reading positions and switches from the twin it is applied to.
Step RandomEdit(Script& script, const UserControl1& reference, std::string& what)
{
    // With no bands in use the maximum keeps Below's argument valid, and band 0 is edited.
    const Integer band = static_cast<Integer>(script.Below(std::max<int>(1, reference.Band_Count)));
    // The ranges start below zero, so some points fall left of the canvas or above it.
    const Single x = static_cast<Single>(script.Between(-200, 10500));
    const Single y = static_cast<Single>(script.Between(-200, 3600));
    switch (script.Below(12)) {
    case 0: {
        what = "band drag";
        std::vector<std::pair<Single, Single>> moves;
        // One to four moves, so moves.back() below has an element to return.
        for (int i = 0, n = 1 + script.Below(4); i < n; ++i)
            moves.emplace_back(static_cast<Single>(script.Between(0, 10000)), static_cast<Single>(script.Between(0, 3200)));
        return [=](Twin& twin) {
            UserControl1& uc = twin.uc;
            const framework::Label& marker = uc.LabelPEQ(band);
            // The press lands on the marker's centre, wherever this twin has it now, and the
            // release repeats the last move's point.
            Post(uc, MouseAction::Down, marker.Left() + marker.Width() / 2, marker.Top() + marker.Height() / 2, 1);
            for (auto [moveX, moveY] : moves)
                Post(uc, MouseAction::Move, moveX, moveY, 1);
            Post(uc, MouseAction::Up, moves.back().first, moves.back().second, 1);
        };
    }
    case 1: {
        what = "edge drag";
        const Integer edge = static_cast<Integer>(script.Below(2));
        std::vector<Single> moves;
        for (int i = 0, n = 1 + script.Below(4); i < n; ++i)
            moves.push_back(static_cast<Single>(script.Between(0, 10000)));
        return [=](Twin& twin) {
            UserControl1& uc = twin.uc;
            const framework::Label& marker = uc.LabelHLP(edge);
            Post(uc, MouseAction::Down, marker.Left() + marker.Width() / 2, marker.Top() + marker.Height() / 2, 1);
            // The height is held at 100; only the horizontal position varies in an edge drag.
            for (Single moveX : moves)
                Post(uc, MouseAction::Move, moveX, 100, 1);
            Post(uc, MouseAction::Up, moves.back(), 100, 1);
        };
    }
    case 2: {
        what = "band property put";
        const int property = script.Below(4);
        // One Single carries whichever value was drawn. A type, 0 to 3, passes through it exactly
        // and is cast back in the step.
        const Single value = property == 0 ? script.Frequency(reference)
            : property == 1                ? static_cast<Single>(script.Between(0.2, 12))
            : property == 2                ? static_cast<Single>(script.Between(-24, 18))
                                           : static_cast<Single>(script.Below(4));
        return [=](Twin& twin) {
            Put_EQ_Index(twin.uc, band);
            switch (property) {
            case 0:
                return Put_EQ_F(twin.uc, value);
            case 1:
                return Put_EQ_Q(twin.uc, value);
            case 2:
                return Put_EQ_dB(twin.uc, value);
            default:
                return Put_EQ_Type(twin.uc, static_cast<Integer>(value));
            }
        };
    }
    case 3: {
        what = "edge property put";
        const int property = script.Below(4);
        const Integer cutoff = static_cast<Integer>(script.Between(20, 20000));
        return [=](Twin& twin) {
            switch (property) {
            case 0:
                return Put_LP_F(twin.uc, cutoff);
            case 1:
                return Put_HP_F(twin.uc, cutoff);
            case 2:
                // Flips the switch as the twin has it: -1 becomes 0, anything else -1. Edge 0
                // belongs to the LP property and edge 1 to the HP one.
                return Put_LP_Enable(twin.uc, static_cast<Flag>(twin.uc.Edge_On(twin.uc.Set_Index, 0) == -1 ? 0 : -1));
            default:
                return Put_HP_Enable(twin.uc, static_cast<Flag>(twin.uc.Edge_On(twin.uc.Set_Index, 1) == -1 ? 0 : -1));
            }
        };
    }
    case 4: {
        what = "wheel and keys";
        const double delta = script.OneIn(2) ? 120 : -240;
        const auto key = static_cast<framework::Key>(1 + script.Below(9));
        const Integer shift = static_cast<Integer>(script.Below(2));
        return [=](Twin& twin) {
            // Focus is posted ahead of the key, and all three inputs wait for the single dispatch,
            // unlike Post, which dispatches after each.
            twin.uc.PostFocus(true);
            twin.uc.PostWheel(twin.uc.Picture1.Left() + x, twin.uc.Picture1.Top() + y, delta, shift);
            twin.uc.PostKey(key, shift);
            twin.uc.DispatchPending();
        };
    }
    case 5: {
        what = "Draw_Enble off, put, on";
        const Single value = static_cast<Single>(script.Between(-24, 18));
        return [=](Twin& twin) {
            // The gain changes while Draw_Enble is 0, so what is drawn after it returns to -1 must
            // not rest on results kept from before the change.
            Put_Draw_Enble(twin.uc, 0);
            Put_EQ_Index(twin.uc, band);
            Put_EQ_dB(twin.uc, value);
            Put_Draw_Enble(twin.uc, -1);
            Put_EQ_Index(twin.uc, band);
        };
    }
    case 6: {
        what = "resize";
        const Single width = static_cast<Single>(script.Between(2000, 14000));
        const Single height = static_cast<Single>(script.Between(1500, 6000));
        return [=](Twin& twin) {
            // SetSize alone is not enough here; Resize is called for the control to follow its new
            // size.
            twin.uc.UserControl.SetSize(width, height);
            Resize(twin.uc);
        };
    }
    case 7: {
        what = "fault in a band";
        const int property = script.Below(3);
        const Single value = script.Fault();
        return [=](Twin& twin) {
            UserControl1& uc = twin.uc;
            // Writes the table's cell itself, past the property puts and any check they make, then
            // redraws. The value stays there, so later steps also run with it until something
            // overwrites it.
            Single& cell = property == 0 ? uc.Band_F(uc.Set_Index, band)
                : property == 1          ? uc.Band_Q(uc.Set_Index, band)
                                         : uc.Band_dB(uc.Set_Index, band);
            cell = value;
            Integer selected = 0;
            DrawCurve(uc, selected);
        };
    }
    case 8: {
        what = "fault in an edge";
        const Integer edge = static_cast<Integer>(script.Below(2));
        const Single value = script.Fault();
        return [=](Twin& twin) {
            twin.uc.Edge_F(twin.uc.Set_Index, edge) = value;
            // Switched on so that the bad frequency belongs to an active edge.
            twin.uc.Edge_On(twin.uc.Set_Index, edge) = -1;
            Integer selected = 0;
            DrawCurve(twin.uc, selected);
        };
    }
    case 9: {
        what = "band count";
        const Integer count = static_cast<Integer>(script.Below(16));
        return [=](Twin& twin) { Put_EQ_Number(twin.uc, count); };
    }
    case 10: {
        what = "parameter set";
        // May pick set 2, which RandomConfiguration never fills: it writes sets 0 and 1 only.
        const Integer set = static_cast<Integer>(script.Below(3));
        return [=](Twin& twin) {
            twin.uc.Set_Index = set;
            Integer selected = 0;
            DrawCurve(twin.uc, selected);
        };
    }
    default:
        what = "new configuration";
        return RandomConfiguration(script, reference);
    }
}

// The parameter is the seed for Script.
class CurveMemo : public ::testing::TestWithParam<uint32_t> { };

// Keeps two twins in step through a resize, a configuration and 250 random edits, with Apply
// comparing them after each.
TEST_P(CurveMemo, EveryRedrawIsTheFullSweeps)
{
    Twin memo(true);
    Twin full(false);
    Script script(GetParam());
    Apply(
        memo, full, [](Twin& twin) {
            twin.uc.UserControl.SetSize(UserControl1::DesignWidth, UserControl1::DesignHeight);
            Resize(twin.uc);
        },
        "design size");
    Apply(memo, full, RandomConfiguration(script, full.uc), "first configuration");

    size_t memoSweeps = 0;
    for (int step = 0; step < 250; ++step) {
        std::string what;
        // Edits are drawn from the twin without the memo, so the script does not depend on the
        // memo's own results.
        Step edit = RandomEdit(script, full.uc, what);
        Apply(memo, full, edit, "step " + std::to_string(step) + ": " + what);
        // An ASSERT in Apply returns from Apply alone, so the loop has to stop itself; otherwise
        // one difference would be reported again at every later step.
        if (::testing::Test::HasFatalFailure())
            return;
        // Counts the steps after which the memo holds something, a centre or a valid first
        // section. At least 51 of the 250 must, or equal twins would say little about it.
        memoSweeps += memo.uc.Memo.centreCount > 0 || memo.uc.Memo.sections[0].valid ? 1 : 0;
    }
    EXPECT_GT(memoSweeps, 50u) << "the memo was hardly used: the comparison proves little";
}

// Four seeds make four separate tests, 1000 edits in all.
INSTANTIATE_TEST_SUITE_P(Seeds, CurveMemo, ::testing::Values(1u, 2u, 3u, 4u));

}
