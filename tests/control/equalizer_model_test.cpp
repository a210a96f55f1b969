// IEqualizerModel: everything a container shows in one read, and a whole
// equalizer written with one redraw, the same as the puts that make it.

#include "control/state_json.h"
#include "control_fixture.h"

#include <cstring>
#include <functional>
#include <limits>

namespace vandrel::testing {
namespace {

// Checks the interface that reads or writes a whole equalizer in one call. GetModel copies
// settings, marker positions, focus and readout text into one struct, which is compared with
// State(). SetEqualizer takes all values together and redraws once; a refused value or a failed
// redraw leaves the control as it was. Busy supplies a valid equalizer whose bands differ, which
// tests write as it is or spoil in one place.
class EqualizerModelTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        ASSERT_EQ(embedded->SetExtent(10380, 3765), S_OK);
        ASSERT_EQ(control.As(model), S_OK);
    }

    void TearDown() override
    {
        // This is one more reference to the control; it has to go before the base TearDown, or it
        // would still keep the control alive there.
        model.Reset();
        ControlTest::TearDown();
    }

    EqualizerModel Read()
    {
        EqualizerModel read;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(model->GetModel(&read), S_OK);
        return read;
    }

    // Fifteen bands of every type, both edges on at other slopes, band 9 selected.
    static ModelEqualizer Busy()
    {
        ModelEqualizer equalizer;
        equalizer.bandCount = 15;
        equalizer.selectedBand = 9;
        // The formulas keep neighbouring bands apart: F runs from 30 for band 0 to 30 * 225 = 6750
        // for band 14, Q from 0.5 to 4, dB between -3.5 and 2.5, and the type cycles through 0, 1
        // and 2.
        for (int b = 0; b < ModelEqualizer::Bands; ++b)
            equalizer.bands[b] = { 30.0f * static_cast<float>(b + 1) * static_cast<float>(b + 1), 0.5f + 0.25f * static_cast<float>(b),
                static_cast<float>(b % 7) - 3.5f, static_cast<SHORT>(b % 3) };
        // Cutoff, lower and upper drag limit, switch and slope code. Entry 0 is the LP edge and
        // entry 1 the HP edge, and -1 is the on value.
        equalizer.edges[0] = { 12000, 100, 19000, -1, 3 };
        equalizer.edges[1] = { 60, 25, 900, -1, 3 };
        return equalizer;
    }

    ComPtr<vandrel::IEqualizerModel> model;
};

TEST_F(EqualizerModelTest, OneReadHoldsWhatTheControlShows)
{
    ASSERT_EQ(control->put_EQ_Number(6), S_OK);
    ASSERT_EQ(control->put_EQ_Index(2), S_OK);
    ASSERT_EQ(control->put_EQ_F(1000), S_OK);
    ASSERT_EQ(control->put_HP_Enable(-1), S_OK);
    ComPtr<IEmbeddedControl2> input;
    ASSERT_EQ(control.As(input), S_OK);
    ASSERT_EQ(input->PostFocus(1), S_OK);
    ASSERT_EQ(input->PostKey(KeyCode::Tab, 0), S_OK);
    // Focus and key were only posted, so they take effect here. The focus then ends on the
    // selected band, 2.
    ASSERT_EQ(embedded->Pump(), S_OK);
    // Set straight in the state to test the conversion: the last character takes four bytes in
    // UTF-8 and two units in UTF-16.
    State().Readout.SetCaption("3  1.00 kHz  \xC2\xB1 \xF0\x9F\x8E\xB5");

    const EqualizerModel read = Read();
    const UserControl1& uc = State();
    EXPECT_EQ(read.equalizer.bandCount, 6);
    EXPECT_EQ(read.equalizer.selectedBand, 2);
    for (int b = 0; b < ModelEqualizer::Bands; ++b) {
        EXPECT_EQ(read.equalizer.bands[b].F, uc.Band_F(0, b));
        EXPECT_EQ(read.equalizer.bands[b].Q, uc.Band_Q(0, b));
        EXPECT_EQ(read.equalizer.bands[b].type, uc.Band_Type(0, b));
        const auto& marker = uc.LabelPEQ(b);
        // A marker's own position is relative to the canvas, while the model gives it relative to
        // the control, so the canvas offset is added.
        EXPECT_EQ(read.bandMarkers[b].left, uc.Picture1.Left() + marker.Left()) << b;
        EXPECT_EQ(read.bandMarkers[b].top, uc.Picture1.Top() + marker.Top()) << b;
        EXPECT_EQ(read.bandMarkers[b].width, marker.Width());
        EXPECT_EQ(read.bandMarkers[b].visible != 0, marker.Visible()) << b;
    }
    EXPECT_TRUE(read.bandMarkers[5].visible);
    EXPECT_FALSE(read.bandMarkers[6].visible);
    EXPECT_TRUE(read.edgeMarkers[1].visible);
    EXPECT_FALSE(read.edgeMarkers[0].visible);
    EXPECT_EQ(read.equalizer.edges[1].on, -1);
    EXPECT_EQ(read.equalizer.edges[1].F, uc.Edge_F(0, 1));
    for (int e = 0; e < 2; ++e) {
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(read.sectionQ[e][k], uc.Section_Q(e, k));
    }
    EXPECT_EQ(read.focus, EqualizerModel::Focus::Band);
    EXPECT_EQ(read.focusIndex, 2);
    EXPECT_TRUE(read.hasFocus);
    EXPECT_EQ(std::u16string(read.readoutText), u"3  1.00 kHz  \u00B1 \U0001F3B5");

    // Too long a text is cut at a whole character, NUL-terminated.
    State().Readout.SetCaption(std::string(100, 'x'));
    EXPECT_EQ(std::u16string(Read().readoutText), std::u16string(EqualizerModel::ReadoutCapacity - 1, u'x'));
}

// The bulk write leaves the control as the puts a script would make leave
// it, bit for bit, with one sweep instead of one a put.
TEST_F(EqualizerModelTest, AWholeWriteIsItsPutsInOneSweep)
{
    const ModelEqualizer busy = Busy();
    ComPtr<vandrel::_UserControl1> other;
    {
        // A second control, made and sized like the fixture's, takes the puts one at a time and
        // serves as the expected result.
        auto factory = MakeObject<ClassFactory>(CreateUserControl1);
        ASSERT_EQ(factory->CreateInstance(nullptr, vandrel::IID__UserControl1, other.PutVoid()), S_OK);
        ComPtr<IEmbeddedControl> otherEmbedded;
        ASSERT_EQ(other.As(otherEmbedded), S_OK);
        ASSERT_EQ(otherEmbedded->SetExtent(10380, 3765), S_OK);
    }
    ASSERT_EQ(other->put_EQ_Number(busy.bandCount), S_OK);
    // Type 2 here is slope code 3 in the model, for both edges at once.
    ASSERT_EQ(other->put_HLP_Type(2), S_OK);
    for (SHORT b = 0; b < busy.bandCount; ++b) {
        // EQ_Index picks the band that the four puts after it write to, so it must come first.
        ASSERT_EQ(other->put_EQ_Index(b), S_OK);
        ASSERT_EQ(other->put_EQ_Type(busy.bands[b].type), S_OK);
        ASSERT_EQ(other->put_EQ_F(busy.bands[b].F), S_OK);
        ASSERT_EQ(other->put_EQ_Q(busy.bands[b].Q), S_OK);
        ASSERT_EQ(other->put_EQ_dB(busy.bands[b].dB), S_OK);
    }
    ASSERT_EQ(other->put_LP_Min(100), S_OK);
    ASSERT_EQ(other->put_LP_Max(19000), S_OK);
    ASSERT_EQ(other->put_LP_F(12000), S_OK);
    ASSERT_EQ(other->put_LP_Enable(-1), S_OK);
    ASSERT_EQ(other->put_HP_Min(25), S_OK);
    ASSERT_EQ(other->put_HP_Max(900), S_OK);
    ASSERT_EQ(other->put_HP_F(60), S_OK);
    ASSERT_EQ(other->put_HP_Enable(-1), S_OK);
    // The loop leaves band 14 selected; this last put selects 9 as the model does.
    ASSERT_EQ(other->put_EQ_Index(busy.selectedBand), S_OK);

    const uint64_t sweeps = State().Sweeps();
    ASSERT_EQ(model->SetEqualizer(&busy), S_OK);
    EXPECT_EQ(State().Sweeps(), sweeps + 1);
    auto& puts = static_cast<UserControl1Object*>(other.Get())->Control();
    EXPECT_EQ(StateToJson(State()), StateToJson(puts));
}

TEST_F(EqualizerModelTest, NotifiesEachChangedSettingOnce)
{
    auto sink = MakeObject<NotifySink>();
    DWORD cookie = Advise(IID_IPropertyNotifySink, sink.Get());
    // Starting from what the control holds leaves three differences. The band's frequency is one
    // of them, but only the count and the HP switch notify.
    ModelEqualizer equalizer = Read().equalizer;
    equalizer.bandCount = 9;
    equalizer.edges[1].on = -1;
    equalizer.bands[3].F = 440;
    ASSERT_EQ(model->SetEqualizer(&equalizer), S_OK);
    EXPECT_EQ(sink->changed, (std::vector<DISPID> { Dispid::EQ_Number, Dispid::HP_Enable }));
    sink->changed.clear();
    ASSERT_EQ(model->SetEqualizer(&equalizer), S_OK);
    EXPECT_TRUE(sink->changed.empty());
    Unadvise(IID_IPropertyNotifySink, cookie);
}

// Any bad value refuses the whole write; what the control already holds is
// taken back as it is.
TEST_F(EqualizerModelTest, ABadValueRefusesTheWhole)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::function<void(ModelEqualizer&)> spoil;
    } cases[] = {
        { "count below 0", [](ModelEqualizer& e) { e.bandCount = -1; } },
        { "count above 15", [](ModelEqualizer& e) { e.bandCount = 16; } },
        { "selection past the count", [](ModelEqualizer& e) { e.bandCount = 3, e.selectedBand = 4; } },
        { "selection without a marker", [](ModelEqualizer& e) { e.bandCount = 15, e.selectedBand = 15; } },
        { "frequency NaN", [=](ModelEqualizer& e) { e.bands[14].F = nan; } },
        { "frequency 0", [](ModelEqualizer& e) { e.bands[0].F = 0; } },
        { "Q below 0", [](ModelEqualizer& e) { e.bands[2].Q = -1; } },
        { "gain infinite", [](ModelEqualizer& e) { e.bands[1].dB = std::numeric_limits<float>::infinity(); } },
        { "type 3", [](ModelEqualizer& e) { e.bands[4].type = 3; } },
        { "cutoff 0", [](ModelEqualizer& e) { e.edges[0].F = 0; } },
        { "drag limit beyond 16 bits", [](ModelEqualizer& e) { e.edges[1].maximum = 40000; } },
        { "switch 1", [](ModelEqualizer& e) { e.edges[1].on = 1; } },
        { "slope code 9", [](ModelEqualizer& e) { e.edges[0].slopeCode = 9; } },
    };
    const ModelEqualizer held = Read().equalizer;
    const auto before = StateToJson(State());
    for (const auto& c : cases) {
        // A new copy for each case keeps one bad value per write, so a refusal can be put down to
        // the case named.
        ModelEqualizer equalizer = Busy();
        c.spoil(equalizer);
        EXPECT_EQ(model->SetEqualizer(&equalizer), E_INVALIDARG) << c.name;
        // The state to compare with is taken once before the loop, so a value slipping in from one
        // case would show in those that follow.
        EXPECT_EQ(StateToJson(State()), before) << c.name;
    }
    EXPECT_EQ(model->SetEqualizer(nullptr), E_POINTER);

    // Held values pass: a code the bag kept, a value a put stored.
    State().Edge_Type(0, 0) = 12;
    // NaN is not equal even to itself, so an ordinary == against the held value could not
    // recognise this one.
    State().Band_Q(0, 14) = nan;
    ModelEqualizer same = Read().equalizer;
    EXPECT_EQ(model->SetEqualizer(&same), S_OK);
    EXPECT_EQ(State().Edge_Type(0, 0), 12);
    EXPECT_EQ(held.bandCount, same.bandCount);
}

// A redraw that faults puts every value back and reports the fault.
TEST_F(EqualizerModelTest, AFaultingRedrawPutsEverythingBack)
{
    const ModelEqualizer held = Read().equalizer;
    ModelEqualizer equalizer = Busy();
    // 3e38 is finite and below the float maximum of about 3.4e38, so it passes the check of values
    // and the fault comes from the redraw.
    equalizer.bands[2].dB = 3e38f;
    const HRESULT status = model->SetEqualizer(&equalizer);
    EXPECT_TRUE(FAILED(status));
    EXPECT_EQ(static_cast<uint32_t>(status) & 0xFFFF0000u, 0x800A0000u) << std::hex << status;
    const ModelEqualizer after = Read().equalizer;
    EXPECT_EQ(std::memcmp(&after, &held, sizeof after), 0);
}

}
}
