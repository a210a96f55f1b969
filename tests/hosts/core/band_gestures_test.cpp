// The gestures on the graph and the commands of a band's menu as a user
// meets them in a container: a band added by a double-click, its gain reset
// by another, its menu asked for, each command of the menu, and every one
// of them undone and redone through the container's edit history.

#include "hosts/core/equalizer_state.h"
#include "hosts/null/null_container.h"

#include "framework/com/class_loader.h"
#include "framework/com/embedding_testing.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vandrel::com;
using namespace vandrel::container;
namespace Dispid = vandrel::Dispid;
namespace model = vandrel::model;

namespace {

class BandGestures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClassRegistration control;
        control.progId = vandrel::ProgId;
        control.classId = vandrel::CLSID_UserControl1;
        control.library = std::filesystem::canonical(VANDREL_OCX).string();
        control.eventInterface = vandrel::DIID___UserControl1;
        auto error = container.Embed(vandrel::ProgId, &control);
        ASSERT_FALSE(error) << error->message;
        ASSERT_EQ(container.Connection().embedded->SetExtent(10380, 3765), S_OK);
        ASSERT_EQ(container.Connection().control->QueryInterface(vandrel::IID_IEqualizerModel, typed.PutVoid()), S_OK);
        ASSERT_EQ(container.Connection().control->QueryInterface(IID_IEmbeddedControlTesting, testing.PutVoid()), S_OK);
        ASSERT_EQ(container.Connection().control->QueryInterface(vandrel::IID__UserControl1, automation.PutVoid()), S_OK);
        container.onContextMenu = [this](ContextMenuArguments& arguments) { menus.push_back(*arguments.Index); };
        // A new control shows no marker until its band count is set.
        ASSERT_FALSE(container.Put(Dispid::EQ_Number, Variant::Integer(6)));
        container.History().Clear();
    }

    vandrel::EqualizerModel Model()
    {
        vandrel::EqualizerModel model;
        EXPECT_EQ(typed->GetModel(&model), S_OK);
        return model;
    }

    // What an undo must put back: the bands in use, the count and the bypass.
    static bool SameBands(const vandrel::ModelEqualizer& a, const vandrel::ModelEqualizer& b)
    {
        if (a.bandCount != b.bandCount || a.bypass != b.bypass)
            return false;
        for (int i = 0; i < a.bandCount; ++i) {
            if (!(a.bands[i] == b.bands[i]))
                return false;
        }
        return true;
    }

    // Press, release, the second press as a double-click, release.
    void DoubleClickAt(float x, float y)
    {
        IEmbeddedControl& embedded = *container.Connection().embedded;
        for (PointerAction action : { PointerAction::Down, PointerAction::Up, PointerAction::DoubleClick, PointerAction::Up })
            ASSERT_EQ(embedded.PostPointer(action, x, y, 1, 0), S_OK);
        ASSERT_EQ(embedded.Pump(), S_OK);
    }

    void DoubleClickMarker(SHORT band)
    {
        const vandrel::ModelRect rect = Model().bandMarkers[band];
        for (PointerAction action : { PointerAction::Down, PointerAction::Up, PointerAction::DoubleClick, PointerAction::Up })
            ASSERT_EQ(testing->PostPointerTo(u"LabelPEQ", band, action, 1, rect.width / 2, rect.height / 2), S_OK);
        ASSERT_EQ(container.Connection().embedded->Pump(), S_OK);
    }

    // One step more in the history, undone back to `before` and redone to
    // what it did.
    void ExpectOneUndoableStep(size_t stepsBefore, const vandrel::ModelEqualizer& before, const char* what)
    {
        SCOPED_TRACE(what);
        ASSERT_EQ(container.History().Count(), stepsBefore + 1);
        const vandrel::ModelEqualizer after = Model().equalizer;
        ASSERT_FALSE(SameBands(before, after)) << "the step changed something";
        ASSERT_TRUE(container.Undo());
        EXPECT_TRUE(SameBands(Model().equalizer, before));
        ASSERT_TRUE(container.Redo());
        EXPECT_TRUE(SameBands(Model().equalizer, after));
    }

    void Command(SHORT code)
    {
        auto error = container.Put(Dispid::BandCommand, Variant::Integer(code));
        ASSERT_FALSE(error) << error->message;
    }

    NullContainer container;
    ComPtr<vandrel::IEqualizerModel> typed;
    ComPtr<IEmbeddedControlTesting> testing;
    ComPtr<vandrel::_UserControl1> automation;
    std::vector<SHORT> menus;
};

}

TEST_F(BandGestures, AddResetAndEveryMenuCommandIsOneUndoableStep)
{
    // A double-click on the empty graph, right of every marker and above
    // the 0 dB line, adds the next band there.
    vandrel::EqualizerModel start = Model();
    const SHORT added = start.equalizer.bandCount;
    const float x = 8500, y = 1000;
    for (const vandrel::ModelRect& rect : start.bandMarkers)
        ASSERT_FALSE(rect.visible && x >= rect.left && x < rect.left + rect.width && y >= rect.top && y < rect.top + rect.height);
    DoubleClickAt(x, y);
    vandrel::EqualizerModel now = Model();
    ASSERT_EQ(now.equalizer.bandCount, added + 1);
    EXPECT_EQ(now.equalizer.selectedBand, added);
    const vandrel::ModelBand& band = now.equalizer.bands[added];
    EXPECT_GT(band.dB, 0) << "above the 0 dB line";
    EXPECT_EQ(band.Q, static_cast<float>(model::AddedBandQ));
    const vandrel::ModelRect& marker = now.bandMarkers[added];
    EXPECT_TRUE(marker.visible);
    EXPECT_NEAR(marker.left + marker.width / 2, x, marker.width) << "the marker stands where the click was";
    ExpectOneUndoableStep(0, start.equalizer, "adding");

    // A double-click on its marker resets the gain.
    vandrel::ModelEqualizer before = Model().equalizer;
    DoubleClickMarker(added);
    EXPECT_EQ(Model().equalizer.bands[added].dB, 0);
    ExpectOneUndoableStep(1, before, "resetting by a double-click");

    // A right press on a marker asks for its menu, which the container
    // would show; its commands come back through BandCommand.
    const vandrel::ModelRect& third = Model().bandMarkers[2];
    ASSERT_EQ(testing->PostPointerTo(u"LabelPEQ", 2, PointerAction::Down, 2, third.width / 2, third.height / 2), S_OK);
    ASSERT_EQ(testing->PostPointerTo(u"LabelPEQ", 2, PointerAction::Up, 2, third.width / 2, third.height / 2), S_OK);
    ASSERT_EQ(container.Connection().embedded->Pump(), S_OK);
    EXPECT_EQ(menus, std::vector<SHORT> { 2 });
    EXPECT_EQ(container.History().Count(), 2u) << "asking for the menu is no step";

    auto description = [&] { return EqualizerFromModel(Model()).Value(); };
    const struct {
        const char* what;
        SHORT code;
    } commands[] = {
        { "switching off", model::ToggleBandCommand },
        { "a type", model::TypeBandCommand + 1 },
        { "switching on", model::ToggleBandCommand },
        { "deleting", model::DeleteBandCommand },
    };
    size_t steps = container.History().Count();
    for (const auto& c : commands) {
        before = Model().equalizer;
        ASSERT_FALSE(container.Put(Dispid::EQ_Index, Variant::Integer(2)));
        Command(c.code);
        ExpectOneUndoableStep(steps++, before, c.what);
        if (c.code == model::ToggleBandCommand && Model().equalizer.bands[2].enabled == 0) {
            EXPECT_FALSE(description().bands[2].enabled) << "the filters leave it out";
        }
    }
    EXPECT_EQ(Model().equalizer.bandCount, added);

    // Everything undone, step by step, is the control as it started.
    while (container.History().CanUndo())
        ASSERT_TRUE(container.Undo());
    EXPECT_TRUE(SameBands(Model().equalizer, start.equalizer));
}

TEST_F(BandGestures, TheMenuKeyAndShiftF10AskForTheFocusedBandsMenu)
{
    IEmbeddedControl2& input = *container.Connection().input;
    ASSERT_EQ(input.PostFocus(1), S_OK);
    ASSERT_EQ(input.PostKey(KeyCode::Tab, 0), S_OK);
    ASSERT_EQ(input.PostKey(KeyCode::Menu, 0), S_OK);
    ASSERT_EQ(input.PostKey(KeyCode::F10, 1), S_OK);
    ASSERT_EQ(input.PostKey(KeyCode::F10, 0), S_OK);
    ASSERT_EQ(container.Connection().embedded->Pump(), S_OK);
    const vandrel::EqualizerModel model = Model();
    ASSERT_EQ(model.focus, vandrel::EqualizerModel::Focus::Band);
    EXPECT_EQ(menus, (std::vector<SHORT> { model.focusIndex, model.focusIndex }));
    EXPECT_EQ(input.PostKey(static_cast<KeyCode>(10), 0), E_INVALIDARG);
}

TEST_F(BandGestures, TheBypassAndTheSwitchesAreUndoneLikeAnyEdit)
{
    // A container brackets its own edits the same way: the history reads
    // the switches with the rest.
    vandrel::ModelEqualizer before = Model().equalizer;
    container.History().Begin(*automation);
    ASSERT_FALSE(container.Put(Dispid::Bypass, Variant::Boolean(true)));
    container.History().End(*automation);
    EXPECT_EQ(Model().equalizer.bypass, -1);
    EXPECT_EQ(container.changed.back(), Dispid::Bypass);
    ExpectOneUndoableStep(0, before, "the bypass");
}
