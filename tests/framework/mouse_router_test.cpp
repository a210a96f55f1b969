/*
 * Checks which element receives a mouse, wheel or key message, and in whose coordinates. Messages
 * go through a real queue into the router, which picks a target among the elements on a surface;
 * recorders attached to the labels append what they receive to one shared log. Most tests send a
 * few messages and then compare that log. A press lasts until its last button is released and
 * affects where later messages go, so the order of the calls within a test matters.
 */
#include "framework/mouse_router.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace vandrel::framework;

namespace {

// One OnMouse call as it arrived; x and y are relative to the receiving element, not to the
// surface.
struct Delivery {
    std::string element;
    MouseAction action;
    Integer index, button, shift;
    Single x, y;
};

class Recorder final : public MouseListener {
public:
    Recorder(std::string name, std::vector<Delivery>& log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    void OnMouse(MouseAction action, Integer index, Integer button, Integer shift, Single x, Single y) override
    {
        // Logged before the callback runs, so a delivery is on record even when the callback
        // throws.
        m_log.push_back({ m_name, action, index, button, shift, x, y });
        if (onMouse)
            onMouse(action);
    }
    void OnWheel(Integer index, Integer shift, double delta) override { wheels.push_back({ m_name, index, shift, delta }); }
    struct Wheel {
        std::string element;
        Integer index, shift;
        double delta;
        friend bool operator==(const Wheel&, const Wheel&) = default;
    };
    // Shared by all recorders and not reset between tests, so a test that reads it has to clear it
    // first.
    static inline std::vector<Wheel> wheels;
    std::function<void(MouseAction)> onMouse;

private:
    std::string m_name;
    std::vector<Delivery>& m_log;
};

// Each character is 100 wide and 200 high, so a label's size follows from its text: "ab" covers
// 200 by 200 and "abcdef" 600 by 200.
const Font Cell { "", 12, 0, 100, 200 };

// A surface with a canvas at (300, 100) holding, bottom to top: label `low`
// at (1000, 1000), label `high` overlapping its right half, a shape without
// listener over `low`'s left part and a hidden label `hidden` over all of
// them. Label `outside` sits on the surface itself.
class Routing : public ::testing::Test {
protected:
    Routing()
    {
        low.SetListener(&lowRecorder);
        high.SetListener(&highRecorder);
        hidden.SetListener(&hiddenRecorder);
        outside.SetListener(&outsideRecorder);
    }

    // Dispatches at once and names no target, so the router itself has to find the receiver.
    void Send(MouseAction action, Single x, Single y, Integer button, Integer shift = 0)
    {
        queue.Post({ action, x, y, button, shift, nullptr });
        queue.DispatchPending();
    }

    // Members are built in the order declared, and later ones refer to earlier ones: the recorders
    // to log, the controls to their container, the router to the surface and the queue to the
    // router. Later siblings also lie on top, so moving a label changes the hit tests.
    std::vector<Delivery> log;
    Surface surface { 10000, 6000, 0 };
    PictureBox canvas { "canvas", surface, 300, 100, 5000, 3000, 0 };
    Label low { "low", canvas, 1000, 1000, "ab", 0, Cell, true };           // 1000..1200 x 1000..1200
    Label high { "high", canvas, 1100, 1000, "ab", 0, Cell, true };         // 1100..1300
    Shape shape { "shape", canvas, 950, 950, 100, 300, 0, true };           // 950..1050, no listener
    Label hidden { "hidden", canvas, 900, 900, "abcdef", 0, Cell, false };  // 900..1500 x 900..1100
    Label outside { "outside", surface, 6000, 4000, "a", 0, Cell, true };
    Recorder lowRecorder { "low", log };
    Recorder highRecorder { "high", log };
    Recorder hiddenRecorder { "hidden", log };
    Recorder outsideRecorder { "outside", log };
    MouseRouter router { surface };
    MessageQueue queue { router };
};

}

TEST_F(Routing, PressGoesToTheTopmostVisibleListenerInItsOwnCoordinates)
{
    struct Case {
        const char* name;
        Single x, y;  // surface coordinates; the canvas adds (300, 100)
        const char* element;
        Single relativeX, relativeY;
    };
    // Relative positions are the point less the origins of canvas and label: x 1360 - 300 - 1000 =
    // 60 for the first row. The left and top edges belong to a label and the right edge does not:
    // `high` ends at 1300, so a press there hits nothing.
    const Case cases[] = {
        { "low alone", 300 + 1060, 100 + 1050, "low", 60, 50 },
        { "overlap: high is on top", 300 + 1150, 100 + 1050, "high", 50, 50 },
        { "a shape lets the pointer through", 300 + 1010, 100 + 1010, "low", 10, 10 },
        { "top-left corner is inside", 300 + 1000, 100 + 1000, "low", 0, 0 },
        { "right edge is outside", 300 + 1300, 100 + 1050, "", 0, 0 },
        { "bare canvas", 300 + 4000, 100 + 2000, "", 0, 0 },
        { "on the surface", 6000 + 5, 4000 + 6, "outside", 5, 6 },
        { "nowhere", 9000, 5900, "", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Send(MouseAction::Down, c.x, c.y, 1, 3);
        // The release ends the press, so that the next case starts with a fresh hit test.
        Send(MouseAction::Up, c.x, c.y, 1);
        if (*c.element == '\0') {
            EXPECT_TRUE(log.empty());
            continue;
        }
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].element, c.element);
        EXPECT_EQ(log[0].action, MouseAction::Down);
        EXPECT_EQ(log[0].button, 1);
        EXPECT_EQ(log[0].shift, 3);
        EXPECT_EQ(log[0].x, c.relativeX);
        EXPECT_EQ(log[0].y, c.relativeY);
        EXPECT_EQ(log[1].element, c.element);
    }
}

TEST_F(Routing, HiddenControlsAndChildrenOfAHiddenCanvasGetNoPress)
{
    // Now shown, this label covers the point and, being the last child of the canvas, lies above
    // `low`.
    hidden.SetVisible(true);
    Send(MouseAction::Down, 300 + 1060, 100 + 1050, 1);
    Send(MouseAction::Up, 300 + 1060, 100 + 1050, 1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].element, "hidden") << "shown, it is on top";

    log.clear();
    hidden.SetVisible(false);
    // The point lies in both labels; with `high` gone too, the press falls to `low` beneath it.
    high.SetVisible(false);
    Send(MouseAction::Down, 300 + 1150, 100 + 1050, 1);
    Send(MouseAction::Up, 300 + 1150, 100 + 1050, 1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].element, "low");

    log.clear();
    // The labels keep their own visible setting here; it is the hidden parent that takes them out
    // of reach.
    canvas.SetVisible(false);
    Send(MouseAction::Down, 300 + 1060, 100 + 1050, 1);
    Send(MouseAction::Up, 300 + 1060, 100 + 1050, 1);
    EXPECT_TRUE(log.empty());
}

TEST_F(Routing, CaptureFollowsThePressedElementWhereverItGoesUntilTheLastButtonIsUp)
{
    Send(MouseAction::Down, 300 + 1060, 100 + 1050, 1);
    // Moving and hiding the pressed label must not end its capture. Its origin is now that of the
    // canvas, which is why the later positions subtract only the canvas offset.
    low.SetLeft(0);
    low.SetTop(0);
    low.SetVisible(false);
    Send(MouseAction::Move, 300 + 1150, 100 + 1050, 1);  // over `high`
    Send(MouseAction::Down, 9000, 5900, 2);              // off everything
    // Button 2 is still held, so this release does not end the capture.
    Send(MouseAction::Up, 9000, 5900, 1);
    canvas.SetLeft(200);
    Send(MouseAction::Move, 200 + 10, 100 + 20, 2);
    Send(MouseAction::Up, 200 + 10, 100 + 20, 2);
    // The canvas now starts at 200, so this point is 1250 inside it and 150 inside `high`.
    Send(MouseAction::Move, 300 + 1150, 100 + 1050, 0);

    struct Expected {
        const char* element;
        MouseAction action;
        Integer button;
        Single x, y;
    };
    const Expected expected[] = {
        { "low", MouseAction::Down, 1, 60, 50 },
        { "low", MouseAction::Move, 1, 300 + 1150 - 300, 100 + 1050 - 100 },
        { "low", MouseAction::Down, 2, 9000 - 300, 5900 - 100 },
        { "low", MouseAction::Up, 1, 9000 - 300, 5900 - 100 },
        { "low", MouseAction::Move, 2, 10, 20 },  // relative to the moved canvas
        { "low", MouseAction::Up, 2, 10, 20 },
        { "high", MouseAction::Move, 0, 150, 50 },  // capture over: hit-tested again
    };
    // Fatal, since the loop below indexes expected by the size of log.
    ASSERT_EQ(log.size(), std::size(expected));
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].element, expected[i].element);
        EXPECT_EQ(log[i].action, expected[i].action);
        EXPECT_EQ(log[i].button, expected[i].button);
        EXPECT_EQ(log[i].x, expected[i].x);
        EXPECT_EQ(log[i].y, expected[i].y);
    }
    EXPECT_FALSE(router.Pressed());
}

TEST_F(Routing, MovesWithoutButtonsReachTheElementUnderThePointer)
{
    Send(MouseAction::Move, 300 + 1060, 100 + 1050, 0);
    Send(MouseAction::Move, 300 + 1250, 100 + 1050, 0);
    // No listener lies under this point, so the third move leaves no entry.
    Send(MouseAction::Move, 300 + 4000, 100 + 2000, 0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].element, "low");
    EXPECT_EQ(log[1].element, "high");
    EXPECT_EQ(log[1].x, 150);
}

// A press that hits nothing still counts as a press: the move and release over `low` are withheld,
// and only the move after the release reaches it.
TEST_F(Routing, PressOnTheBareCanvasCapturesNothingButHoldsTheEventsOfThatPress)
{
    Send(MouseAction::Down, 300 + 4000, 100 + 2000, 1);
    Send(MouseAction::Move, 300 + 1060, 100 + 1050, 1);
    Send(MouseAction::Up, 300 + 1060, 100 + 1050, 1);
    EXPECT_TRUE(log.empty());
    Send(MouseAction::Move, 300 + 1060, 100 + 1050, 0);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(Routing, TargetedMessagesSkipHitTestingAndCapture)
{
    Send(MouseAction::Down, 300 + 1150, 100 + 1050, 1);
    // The named target receives the coordinates unchanged, as its own, and gets the message even
    // though it is not visible.
    queue.Post({ MouseAction::Move, 7, 8, 1, 0, &hidden });
    queue.DispatchPending();
    Send(MouseAction::Move, 0, 0, 1);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].element, "hidden");
    EXPECT_EQ(log[1].x, 7);
    EXPECT_EQ(log[1].y, 8);
    EXPECT_EQ(log[2].element, "high") << "the press still holds its capture";
}

TEST_F(Routing, HandlerErrorsGoToTheSiteAndDispatchGoesOn)
{
    std::vector<ErrorNumber> errors;
    // The router reports a handler's runtime error here instead of letting it leave
    // DispatchPending.
    router.onHandlerError = [&](const RuntimeError& error) { errors.push_back(error.number()); };
    lowRecorder.onMouse = [](MouseAction action) {
        if (action == MouseAction::Down)
            Raise(ErrorNumber::DivisionByZero);
    };
    // All three are queued before any is dispatched, so the error happens with messages still
    // waiting behind it. The later two lie off `low` and reach it only through the capture.
    queue.Post({ MouseAction::Down, 300 + 1060, 100 + 1050, 1, 0, nullptr });
    queue.Post({ MouseAction::Move, 300 + 4000, 100 + 1050, 1, 0, nullptr });
    queue.Post({ MouseAction::Up, 300 + 4000, 100 + 1050, 1, 0, nullptr });
    EXPECT_NO_THROW(queue.DispatchPending());
    EXPECT_EQ(errors, std::vector<ErrorNumber>({ ErrorNumber::DivisionByZero }));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].element, "low") << "the failed press kept its capture";
    EXPECT_FALSE(router.Pressed());
}

TEST_F(Routing, NonFiniteCoordinatesArriveFinite)
{
    const Single nan = std::numeric_limits<Single>::quiet_NaN();
    const Single infinity = std::numeric_limits<Single>::infinity();
    Send(MouseAction::Down, 300 + 1060, 100 + 1050, 1);
    // The capture from the press brings these to `low`, where a hit test would have no usable
    // point.
    Send(MouseAction::Move, nan, infinity, 1);
    Send(MouseAction::Up, -infinity, nan, 1);
    ASSERT_EQ(log.size(), 3u);
    for (const Delivery& delivery : log) {
        EXPECT_TRUE(std::isfinite(delivery.x));
        EXPECT_TRUE(std::isfinite(delivery.y));
    }
    // 0 less the canvas's 300 and the label's 1000.
    EXPECT_EQ(log[1].x, -1300) << "NaN is taken as 0";
}

TEST_F(Routing, WheelGoesToTheTopmostListenerUnderThePointerOutsideAPress)
{
    Recorder::wheels.clear();
    auto wheel = [&](Single x, Single y, double delta) {
        Message message { MouseAction::Move, x, y, 0, 1, nullptr };
        // The message is built as a move and then turned into a wheel message; the kind, not the
        // action, decides how it is routed.
        message.kind = InputKind::Wheel;
        message.delta = delta;
        queue.Post(message);
        queue.DispatchPending();
    };
    wheel(300 + 1150, 100 + 1050, 60);    // high, on top of low
    wheel(300 + 1010, 100 + 1010, -120);  // through the shape to low
    wheel(300 + 4000, 100 + 2000, 120);   // bare canvas: nobody
    // While this press lasts the wheel message is dropped, even though the pointer is over the
    // very element that holds the capture.
    Send(MouseAction::Down, 300 + 1060, 100 + 1050, 1);
    wheel(300 + 1060, 100 + 1050, 120);  // during a press: nobody
    Send(MouseAction::Up, 300 + 1060, 100 + 1050, 1);
    EXPECT_EQ(Recorder::wheels, (std::vector<Recorder::Wheel> { { "high", -1, 1, 60 }, { "low", -1, 1, -120 } }));
}

TEST_F(Routing, KeysAndFocusGoToTheKeyboardListenerInOrder)
{
    // Its log hides the fixture's member of the same name, so the final check on the outer log
    // shows that no mouse listener was called.
    struct Keyboard final : KeyboardListener {
        void OnKey(Key key, Integer shift) override { log.push_back("key " + std::to_string(static_cast<int>(key)) + " " + std::to_string(shift)); }
        void OnFocus(bool focused) override { log.push_back(focused ? "in" : "out"); }
        std::vector<std::string> log;
    } keyboard;
    router.keyboard = &keyboard;
    // Only queues the message; the single dispatch at the end then shows that focus and keys keep
    // their order relative to each other.
    auto post = [&](InputKind kind, Integer key, Integer shift) {
        Message message;
        message.kind = kind;
        message.key = key;
        message.shift = shift;
        queue.Post(message);
    };
    // For focus messages the key field carries the state: 1 arrives as gained and 0 as lost.
    post(InputKind::Focus, 1, 0);
    post(InputKind::Key, static_cast<Integer>(Key::Tab), 1);
    post(InputKind::Key, 0, 0);   // no such key
    post(InputKind::Key, 99, 0);  // no such key
    post(InputKind::Focus, 0, 0);
    queue.DispatchPending();
    EXPECT_EQ(keyboard.log, (std::vector<std::string> { "in", "key 1 1", "out" }));
    EXPECT_TRUE(log.empty());
}
