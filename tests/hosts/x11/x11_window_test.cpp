// The X11 window on a real X server: an Xvfb of the test's own where there is
// no display (the test is skipped where neither is to be had).

#include "hosts/x11/x11_window.h"
#include "tests/support/x11/test_display.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace vandrel::x11;

namespace {

using Display = x11_test::TestDisplay;

// Opens a real window and checks both directions: what the listener paints arrives at the server,
// and X events sent to the window arrive at the listener in window pixels. The fixture adds an xcb
// connection of its own, over which the tests send made-up events and read pixels back. Recorder
// turns the calls it gets into short strings, so a test compares a whole list at once. Nothing
// reaches it unless the window is pumped, so a test sends first and then pumps until the list
// matches.
struct Recorder : WindowListener {
    std::vector<std::string> events;
    int paints = 0;
    int paintedWidth = 0, paintedHeight = 0;

    void OnResize(int width, int height) override { events.push_back("resize " + std::to_string(width) + "x" + std::to_string(height)); }
    void OnPaint(cairo_t* context, int width, int height) override
    {
        ++paints;
        paintedWidth = width;
        paintedHeight = height;
        cairo_set_source_rgb(context, 1, 0, 0);
        cairo_paint(context);
    }
    void OnPointer(PointerAction action, double x, double y, int button, bool shift) override
    {
        // Indexed by the numeric value of PointerAction, so the order here must follow the
        // enumeration; value 3 has no word.
        const char* names[] = { "down", "move", "up", "", "double" };
        events.push_back(std::string(names[static_cast<int>(action)]) + " " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y))
            + " b" + std::to_string(button) + (shift ? " shift" : ""));
    }
    // Position and shift are dropped, so a wheel event sent with shift held still reads "wheel
    // -1".
    void OnWheel(double, double, double notches, bool) override { events.push_back("wheel " + std::to_string(static_cast<int>(notches))); }
    void OnKey(Key key, bool shift) override { events.push_back("key " + std::to_string(static_cast<int>(key)) + (shift ? " shift" : "")); }
    void OnFocus(bool focused) override { events.push_back(focused ? "focus in" : "focus out"); }
};

// Pumps until the condition holds or a second has gone by.
template<typename Condition>
bool PumpUntil(Window& window, Condition condition)
{
    // 200 rounds with 5 ms of sleep make the second. The condition is tested right after each
    // pump, so an event already waiting costs no sleep.
    for (int i = 0; i < 200; ++i) {
        window.Pump();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class X11Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp with connection still null, and TearDown runs all the same; hence
        // its test for null.
        if (!Display::Shared().Name())
            GTEST_SKIP() << "no X display and no Xvfb";
        std::string error;
        window = Window::Open(recorder, 0, 200, 120, "test", error, Display::Shared().Name());
        ASSERT_TRUE(window) << error;
        connection = xcb_connect(Display::Shared().Name(), nullptr);
        // xcb_connect does not return null on failure but a connection in an error state, so the
        // error has to be asked for.
        ASSERT_FALSE(xcb_connection_has_error(connection));
    }
    void TearDown() override
    {
        if (connection)
            xcb_disconnect(connection);
    }

    void Send(const void* event, uint32_t mask)
    {
        // The server passes the event to clients that selected `mask` on the window, so the mask
        // must fit the event's type. The flush is needed because xcb only queues the request.
        xcb_send_event(connection, 0, window->Id(), mask, static_cast<const char*>(event));
        xcb_flush(connection);
    }

    Recorder recorder;
    // Declared after the recorder and so destroyed before it: the window was opened with a
    // reference to the recorder.
    std::unique_ptr<Window> window;
    xcb_connection_t* connection = nullptr;
};

}

TEST_F(X11Window, PaintsWhatTheListenerDraws)
{
    ASSERT_TRUE(PumpUntil(*window, [&] { return recorder.paints > 0; }));
    // The image below is read over another connection, which the server does not order against the
    // window's, so the painting has to be through first.
    window->Sync();
    EXPECT_EQ(recorder.paintedWidth, 200);
    EXPECT_EQ(recorder.paintedHeight, 120);
    // The server holds the red the listener painted.
    xcb_get_image_reply_t* image = xcb_get_image_reply(connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window->Id(), 100, 60, 1, 1, ~0u), nullptr);
    ASSERT_TRUE(image);
    const uint8_t* pixel = xcb_get_image_data(image);
    EXPECT_EQ(pixel[2], 255);  // BGRX on a 24-bit visual
    EXPECT_EQ(pixel[1], 0);
    // The reply belongs to the caller, and `pixel` points into it, so it is freed only after the
    // checks.
    std::free(image);

    window->Resize(300, 150);
    ASSERT_TRUE(PumpUntil(*window, [&] { return recorder.paintedWidth == 300; }));
    EXPECT_EQ(recorder.events.back(), "resize 300x150");
}

TEST(X11DoubleClick, IsASecondLeftPressNearInTimeAndPlace)
{
    // Both limits are inclusive, and distance counts per axis: 4 px off in x and in y passes,
    // though that is about 5.7 px diagonally, while 5 px in x alone fails. Across the wrap, 0x10 -
    // 0xFFFFFF00 is 0x110 in 32 bits, or 272 ms.
    const struct {
        const char* name;
        Press first, second;
        bool doubleClick;
    } cases[] = {
        { "at once, in place", { 1000, 10, 10 }, { 1000, 10, 10 }, true },
        { "at 400 ms, 4 px off", { 1000, 10, 10 }, { 1400, 14, 6 }, true },
        { "too late", { 1000, 10, 10 }, { 1401, 10, 10 }, false },
        { "too far", { 1000, 10, 10 }, { 1100, 15, 10 }, false },
        { "across the clock's wrap", { 0xFFFFFF00u, 10, 10 }, { 0x10, 10, 10 }, true },
        { "earlier than the first", { 1000, 10, 10 }, { 999, 10, 10 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDoubleClick(c.first, c.second), c.doubleClick) << c.name;
}

TEST_F(X11Window, ReportsInputInWindowPixels)
{
    xcb_button_press_event_t press {};
    press.response_type = XCB_BUTTON_PRESS;
    press.detail = 1;
    press.event = window->Id();
    press.event_x = 10;
    press.event_y = 20;
    press.state = XCB_MOD_MASK_SHIFT;
    Send(&press, XCB_EVENT_MASK_BUTTON_PRESS);
    xcb_motion_notify_event_t motion {};
    motion.response_type = XCB_MOTION_NOTIFY;
    motion.event = window->Id();
    motion.event_x = 15;
    motion.event_y = 25;
    motion.state = XCB_BUTTON_MASK_1;
    Send(&motion, XCB_EVENT_MASK_POINTER_MOTION);
    // The copy keeps the press's position, hence "up 10,20" although the motion went to 15,25.
    // Clearing the state takes the shift away.
    xcb_button_release_event_t release = press;
    release.response_type = XCB_BUTTON_RELEASE;
    release.state = 0;
    Send(&release, XCB_EVENT_MASK_BUTTON_RELEASE);
    xcb_button_press_event_t wheel = press;
    wheel.detail = 5;
    Send(&wheel, XCB_EVENT_MASK_BUTTON_PRESS);

    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    // Keycodes depend on the server's keyboard map, so the code is looked up from the keysym.
    xcb_keycode_t* tab = xcb_key_symbols_get_keycode(symbols, 0xff09);
    ASSERT_TRUE(tab);
    xcb_key_press_event_t key {};
    key.response_type = XCB_KEY_PRESS;
    key.detail = tab[0];
    key.event = window->Id();
    key.state = XCB_MOD_MASK_SHIFT;
    Send(&key, XCB_EVENT_MASK_KEY_PRESS);
    std::free(tab);
    xcb_key_symbols_free(symbols);

    const std::vector<std::string> expected { "down 10,20 b1 shift", "move 15,25 b1", "up 10,20 b1", "wheel -1", "key 0 shift" };
    // Focus and resize entries come at times the test does not control and are left out. The rest
    // must match as a whole, so an extra or misplaced event fails the test.
    ASSERT_TRUE(PumpUntil(*window, [&] {
        std::vector<std::string> input;
        for (const auto& event : recorder.events) {
            if (event.rfind("focus", 0) != 0 && event.rfind("resize", 0) != 0)
                input.push_back(event);
        }
        return input == expected;
    })) << ::testing::PrintToString(recorder.events);
}

TEST_F(X11Window, ASecondLeftPressInPlaceIsADoubleClick)
{
    xcb_button_press_event_t press {};
    press.response_type = XCB_BUTTON_PRESS;
    press.detail = 1;
    press.event = window->Id();
    press.event_x = 30;
    press.event_y = 40;
    press.time = 5000;
    xcb_button_release_event_t release = press;
    release.response_type = XCB_BUTTON_RELEASE;
    // 5200 comes 200 ms after the first press and makes a double click; 9000 comes 3800 ms after
    // the second and is a plain press again.
    for (uint32_t time : { 5000u, 5200u, 9000u }) {
        press.time = release.time = time;
        Send(&press, XCB_EVENT_MASK_BUTTON_PRESS);
        Send(&release, XCB_EVENT_MASK_BUTTON_RELEASE);
    }
    const std::vector<std::string> expected { "down 30,40 b1", "up 30,40 b1", "double 30,40 b1", "up 30,40 b1",
        "down 30,40 b1", "up 30,40 b1" };
    ASSERT_TRUE(PumpUntil(*window, [&] {
        std::vector<std::string> input;
        for (const auto& event : recorder.events) {
            if (event.rfind("down", 0) == 0 || event.rfind("up", 0) == 0 || event.rfind("double", 0) == 0)
                input.push_back(event);
        }
        return input == expected;
    })) << ::testing::PrintToString(recorder.events);
}
