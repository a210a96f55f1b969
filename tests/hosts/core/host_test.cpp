// The container core as one object: a history fed from the edit brackets and
// merged by the container's clock, loads that replace the control only when
// they work, and the picture limits every container keeps.

#include "hosts/core/host.h"

#include "framework/com/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace vandrel::com;
using namespace vandrel::container;

namespace {

// Runs a Host around the built control and changes the gain by key presses, so the edit brackets
// come from the control itself. Time is the fixture's field `now`, which stands still until a test
// moves it, so each test decides which steps may merge. Listener records what the Host reports,
// and the load tests compare the control and its history before and after. FitPicture is tested
// alone, without a control.
ClassRegistration BuiltControl()
{
    ClassRegistration registration;
    registration.progId = vandrel::ProgId;
    registration.classId = vandrel::CLSID_UserControl1;
    registration.library = std::filesystem::canonical(VANDREL_OCX).string();
    registration.eventInterface = vandrel::DIID___UserControl1;
    return registration;
}

// Keeps brackets and steps apart because their numbers can differ: two brackets may end as one
// step in the history, reported as Added and then Merged.
class Listener final : public HostListener {
public:
    std::vector<EditHistory::Ended> steps;
    int brackets = 0;

private:
    void OnHistoryStep(EditHistory::Ended ended) override { steps.push_back(ended); }
    void OnEditEnd(EditEndArguments&) override { ++brackets; }
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClassRegistration control = BuiltControl();
        auto error = host.Create(vandrel::ProgId, &control);
        ASSERT_FALSE(error) << error->message;
        ASSERT_EQ(host.Connection().embedded->SetExtent(692 * 15, 251 * 15), S_OK);
        // The bands must exist before Tab can focus the first one. Setting the count this way adds
        // no bracket, so the tests count from zero.
        ASSERT_EQ(host.Automation()->put_EQ_Number(3), S_OK);
        // The first band takes the keys.
        ASSERT_EQ(host.Connection().input->PostFocus(1), S_OK);
        ASSERT_EQ(host.Connection().input->PostKey(KeyCode::Tab, 0), S_OK);
        ASSERT_EQ(host.Connection().embedded->Pump(), S_OK);
    }

    // Key presses raising the focused band's gain, each handed over alone.
    void RaiseGain(int presses)
    {
        for (int i = 0; i < presses; ++i) {
            ASSERT_EQ(host.Connection().input->PostKey(KeyCode::Up, 0), S_OK);
            ASSERT_EQ(host.Connection().embedded->Pump(), S_OK);
        }
    }

    float Gain()
    {
        float gain = 0;
        EXPECT_EQ(host.Automation()->get_EQ_dB(&gain), S_OK);
        return gain;
    }

    // `listener` and `now` stand before `host`, which refers to both. Members are destroyed in
    // reverse order, so the two outlive it.
    Listener listener;
    int64_t now = 0;
    Host host { listener, [this] { return now; } };
};

}

TEST_F(HostTest, BracketsReachTheContainerAndBecomeStepsMergedByItsClock)
{
    RaiseGain(2);
    EXPECT_EQ(listener.brackets, 2) << "the container hears every bracket";
    EXPECT_EQ(listener.steps, (std::vector { EditHistory::Ended::Added, EditHistory::Ended::Merged }));
    // One past the window, so the third press starts a second step. At 0.5 a press the gain is
    // then 1.5.
    now += EditHistory::MergeWindow + 1;
    RaiseGain(1);
    EXPECT_EQ(host.History().Count(), 2u);
    EXPECT_EQ(Gain(), 1.5f);

    HRESULT status = E_FAIL;
    ASSERT_TRUE(host.Undo(status));
    EXPECT_EQ(status, S_OK);
    // This takes back the merged step, both presses at once, from 1.0 to 0. The redo below
    // likewise restores 1.0 and not 0.5.
    ASSERT_TRUE(host.Undo(status));
    EXPECT_EQ(Gain(), 0.0f);
    EXPECT_FALSE(host.Undo(status));
    EXPECT_TRUE(host.Redo(status));
    EXPECT_EQ(Gain(), 1.0f);
}

TEST_F(HostTest, AFailedLoadKeepsTheControlAndItsHistory)
{
    RaiseGain(1);
    IUnknown* working = host.Connection().control.Get();
    Preset refused;
    // EQ_Number takes 0 to 15, so setting 40000 fails and the load with it.
    refused.properties = { { "EQ_Number", Variant::Long(40000) } };
    auto error = host.LoadPreset(refused, false);
    ASSERT_TRUE(error);
    EXPECT_EQ(host.Connection().control.Get(), working);
    EXPECT_EQ(host.History().Count(), 1u);
    EXPECT_EQ(Gain(), 0.5f);

    Preset preset;
    preset.bands = { BandValues { 500, 2, -3, 0 } };
    ASSERT_FALSE(host.LoadPreset(preset, false));
    EXPECT_NE(host.Connection().control.Get(), working);
    HRESULT status = E_FAIL;
    ASSERT_TRUE(host.Undo(status)) << "the steps reach the new control";
    EXPECT_EQ(status, S_OK);

    // The flag decides what happens to the history: with false the earlier step survived the load
    // and could be undone, with true the history is emptied.
    ASSERT_FALSE(host.LoadPreset(preset, true));
    EXPECT_EQ(host.History().Count(), 0u);
}

TEST(FitPicture, KeepsToTheControlsLimits)
{
    // A side may be 32767 long but not 32768, even at a height of 1. The area is limited
    // separately: 32767 x 4096 is 134213632 pixels and fits, while 16384 x 8193 is 134234112 and
    // does not, though both its sides would. A width below one or a NaN counts as empty.
    const struct {
        double width, height;
        PictureFit fit;
    } cases[] = {
        { 692, 251, PictureFit::Fits },
        { 32767, 4096, PictureFit::Fits },
        { 0.5, 10, PictureFit::Empty },
        { NAN, 10, PictureFit::Empty },
        { 32768, 1, PictureFit::SideTooLong },
        { 16384, 8193, PictureFit::TooManyPixels },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitPicture(c.width, c.height), c.fit) << c.width << " x " << c.height;
}
