// The plugin's editor on a real X server (an Xvfb of the test's own where
// there is no display): the host's port values move the markers, and a drag
// or a wheel notch on a marker writes the ports it changed, each inside a
// touch while the edit lasts.

#include "framework/com/registry.h"
#include "plugins/lv2/editor.h"
#include "tests/support/x11/test_display.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace vandrel;
using namespace vandrel::lv2;

// The editor loads the control, whose labels Fontconfig sets up, in this
// process; Fontconfig 2.14 loses a few blocks in FcInit that are not ours
// to free (the renderer's own executables carry the same suppression).
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif

namespace {

struct RecordingHost : PortHost {
    std::vector<std::string> log;
    std::map<int, float> written;

    static const std::string& Symbol(int index) { return ControlPorts()[static_cast<size_t>(index)].symbol; }
    void Write(int index, float value) override
    {
        log.push_back("write " + Symbol(index));
        written[index] = value;
    }
    void Touch(int index, bool grabbed) override { log.push_back((grabbed ? "grab " : "release ") + Symbol(index)); }
};

PortValues Defaults()
{
    PortValues values {};
    for (int i = 0; i < ControlPortCount; ++i)
        values[static_cast<size_t>(i)] = ControlPorts()[static_cast<size_t>(i)].defaultValue;
    return values;
}

class Lv2Editor : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = x11_test::TestDisplay::Shared().Name();
        if (!display)
            GTEST_SKIP() << "no X display and no Xvfb";
        auto manifest = com::Registry::LoadManifest(VANDREL_BINARY_DIR "/lib/vandrel_lv2_ui.manifest.json");
        ASSERT_TRUE(manifest) << manifest.Error();
        auto found = manifest->FindClass(ProgId);
        ASSERT_TRUE(found);
        control = *found;
        connection = xcb_connect(display, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(connection));
    }
    void TearDown() override
    {
        editor.reset();
        if (connection)
            xcb_disconnect(connection);
    }

    void Open(double scale = 1)
    {
        std::string error;
        editor = Editor::Open(host, Defaults(), 0, scale, error, &control, display);
        ASSERT_TRUE(editor) << error;
        this->scale = scale;
    }

    // Runs the host's idle calls until the condition holds or two seconds
    // have gone by.
    template<typename Condition>
    bool IdleUntil(Condition condition)
    {
        for (int i = 0; i < 400; ++i) {
            EXPECT_TRUE(editor->Idle());
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The centre of band b's marker in window pixels.
    std::pair<int, int> MarkerCentre(int band) const
    {
        const ModelRect marker = editor->Model().bandMarkers[band];
        const double pixel = model::TwipsPerPixel / scale;
        return { static_cast<int>(std::lround((marker.left + marker.width / 2) / pixel)),
            static_cast<int>(std::lround((marker.top + marker.height / 2) / pixel)) };
    }

    void SendButton(uint8_t type, uint8_t button, int x, int y, uint16_t state)
    {
        xcb_button_press_event_t event {};
        event.response_type = type;
        event.detail = button;
        event.event = editor->WindowId();
        event.event_x = static_cast<int16_t>(x);
        event.event_y = static_cast<int16_t>(y);
        event.state = state;
        xcb_send_event(connection, 0, editor->WindowId(), type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE,
            reinterpret_cast<const char*>(&event));
        xcb_flush(connection);
    }
    void SendMotion(int x, int y, uint16_t state)
    {
        xcb_motion_notify_event_t event {};
        event.response_type = XCB_MOTION_NOTIFY;
        event.event = editor->WindowId();
        event.event_x = static_cast<int16_t>(x);
        event.event_y = static_cast<int16_t>(y);
        event.state = state;
        xcb_send_event(connection, 0, editor->WindowId(), XCB_EVENT_MASK_POINTER_MOTION, reinterpret_cast<const char*>(&event));
        xcb_flush(connection);
    }

    const char* display = nullptr;
    com::ClassRegistration control;
    xcb_connection_t* connection = nullptr;
    RecordingHost host;
    std::unique_ptr<Editor> editor;
    double scale = 1;
};

}

TEST_F(Lv2Editor, HostValuesMoveTheMarkersWithoutWritingBack)
{
    Open();
    const auto before = MarkerCentre(0);
    editor->PortChanged(BandPort(0, BandField::Frequency), 1000);
    editor->PortChanged(BandPort(0, BandField::Gain), 6);
    editor->PortChanged(EdgePort(1, EdgeField::On), 1);
    editor->PortChanged(EdgePort(1, EdgeField::Slope), 5);
    editor->PortChanged(ActiveBands, 3);
    // Out of range and not a number: the port's limit and its default.
    editor->PortChanged(BandPort(1, BandField::Q), 1000);
    editor->PortChanged(BandPort(2, BandField::Gain), std::nanf(""));
    ASSERT_TRUE(IdleUntil([&] { return editor->Model().equalizer.bandCount == 3; }));

    const ModelEqualizer shown = editor->Model().equalizer;
    EXPECT_EQ(shown.bands[0].F, 1000);
    EXPECT_EQ(shown.bands[0].dB, 6);
    EXPECT_EQ(shown.bands[1].Q, 20);
    EXPECT_EQ(shown.bands[2].dB, 0);
    EXPECT_EQ(shown.edges[1].on, -1);
    EXPECT_EQ(shown.edges[1].slopeCode, 5);
    // Only the bands the count holds have markers.
    EXPECT_TRUE(editor->Model().bandMarkers[2].visible);
    EXPECT_FALSE(editor->Model().bandMarkers[3].visible);
    const auto after = MarkerCentre(0);
    EXPECT_GT(after.first, before.first);
    EXPECT_LT(after.second, before.second);
    EXPECT_TRUE(host.log.empty()) << host.log.front();
}

TEST_F(Lv2Editor, DragAndWheelWritePortsInsideTouches)
{
    Open();
    ASSERT_TRUE(IdleUntil([] { return true; }));
    const auto [x, y] = MarkerCentre(0);
    const int gain = BandPort(0, BandField::Gain);
    SendButton(XCB_BUTTON_PRESS, 1, x, y, 0);
    SendMotion(x, y - 20, XCB_BUTTON_MASK_1);
    SendMotion(x, y - 40, XCB_BUTTON_MASK_1);
    ASSERT_TRUE(IdleUntil([&] { return host.written.count(gain) && host.written[gain] > 0; }));
    EXPECT_EQ(host.log.front().substr(0, 5), "grab ");
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "grab band1_gain"), host.log.end());
    EXPECT_EQ(host.written[gain], editor->Model().equalizer.bands[0].dB);
    SendButton(XCB_BUTTON_RELEASE, 1, x, y - 40, XCB_BUTTON_MASK_1);
    ASSERT_TRUE(IdleUntil([&] { return host.log.back().substr(0, 8) == "release "; }));
    // Every write lies between its port's grab and release.
    std::map<std::string, bool> grabbed;
    for (const std::string& entry : host.log) {
        const auto space = entry.find(' ');
        const std::string what = entry.substr(0, space), symbol = entry.substr(space + 1);
        if (what == "grab")
            grabbed[symbol] = true;
        else if (what == "release")
            grabbed[symbol] = false;
        else
            EXPECT_TRUE(grabbed[symbol]) << entry << " outside its touch";
    }
    for (const auto& [symbol, held] : grabbed)
        EXPECT_FALSE(held) << symbol << " is still grabbed";

    // A wheel notch is an edit of its own, bracketed within one idle call.
    host.log.clear();
    const auto [wx, wy] = MarkerCentre(0);
    SendButton(XCB_BUTTON_PRESS, 4, wx, wy, 0);
    ASSERT_TRUE(IdleUntil([&] { return host.log.size() >= 3; }));
    EXPECT_EQ(host.log.front().substr(0, 5), "grab ");
    EXPECT_EQ(host.log.back().substr(0, 8), "release ");
}

TEST_F(Lv2Editor, FollowsTheWindowsSize)
{
    Open();
    const int width = editor->Width();
    const auto before = MarkerCentre(1);
    editor->Resize(2 * width, editor->Height());
    ASSERT_TRUE(IdleUntil([&] { return editor->Width() == 2 * width; }));
    // The graph spans the wider window: a marker keeps its share of it.
    const auto after = MarkerCentre(1);
    EXPECT_NEAR(after.first, 2 * before.first, 0.1 * before.first);
}

TEST_F(Lv2Editor, TakesTheHostsScale)
{
    Open(1);
    const int width = editor->Width(), height = editor->Height();
    Open(2);
    EXPECT_EQ(editor->Width(), 2 * width);
    EXPECT_EQ(editor->Height(), 2 * height);
    // The markers lie where the control puts them at that scale.
    editor->PortChanged(BandPort(0, BandField::Frequency), 2000);
    ASSERT_TRUE(IdleUntil([&] { return editor->Model().equalizer.bands[0].F == 2000; }));
    const auto [x, y] = MarkerCentre(0);
    EXPECT_GT(x, width);
    EXPECT_LT(y, editor->Height());
}
