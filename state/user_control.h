#pragma once

#include "framework/controls.h"
#include "framework/message_queue.h"
#include "framework/mouse_router.h"
#include "framework/site.h"
#include "state/analyzer_state.h"
#include "state/colour_defaults.h"
#include "state/editing_state.h"
#include "state/events.h"
#include "state/state.h"
#include "state/sweep_memo.h"

#include <array>
#include <memory>
#include <string_view>

namespace vandrel {

// One point of a sweep as it was plotted.
struct CurvePoint {
    Single F, dB, x, y;
};

class UserControl1;

// Hands the mouse events of one control array to the control's handler for it.
class ArrayMouseHandler final : public framework::MouseListener {
public:
    using Handler = void (*)(UserControl1&, framework::MouseAction, Integer index, Integer button, Integer shift, Single x, Single y);

    using WheelHandler = void (*)(UserControl1&, Integer index, Integer shift, double delta);

    explicit ArrayMouseHandler(UserControl1& control)
        : m_control(control)
    {
    }

    void SetHandler(Handler handler) { m_handler = handler; }
    void SetWheelHandler(WheelHandler handler) { m_wheelHandler = handler; }

    void OnMouse(framework::MouseAction action, Integer index, Integer button, Integer shift, Single x, Single y) override
    {
        if (m_handler)
            m_handler(m_control, action, index, button, shift, x, y);
    }

    void OnWheel(Integer index, Integer shift, double delta) override
    {
        if (m_wheelHandler)
            m_wheelHandler(m_control, index, shift, delta);
    }

private:
    UserControl1& m_control;
    Handler m_handler = nullptr;
    WheelHandler m_wheelHandler = nullptr;
};

// Hands the control's key and focus input to its keyboard handlers.
class ControlKeyboardHandler final : public framework::KeyboardListener {
public:
    using KeyHandler = void (*)(UserControl1&, framework::Key, Integer shift);
    using FocusHandler = void (*)(UserControl1&, bool focused);

    explicit ControlKeyboardHandler(UserControl1& control)
        : m_control(control)
    {
    }

    void SetHandlers(KeyHandler key, FocusHandler focus)
    {
        m_key = key;
        m_focus = focus;
    }

    void OnKey(framework::Key key, Integer shift) override
    {
        if (m_key)
            m_key(m_control, key, shift);
    }
    void OnFocus(bool focused) override
    {
        if (m_focus)
            m_focus(m_control, focused);
    }

private:
    UserControl1& m_control;
    KeyHandler m_key = nullptr;
    FocusHandler m_focus = nullptr;
};

// The control object: its state record, its child controls and the host
// services it calls. The procedures of the subsystems (response/, view/,
// editing/, control/) are free functions that work on it directly; the
// drags answer the markers' mouse events once Initialize has wired them.
class UserControl1 : public ControlState {
public:
    static constexpr Single DesignWidth = 10380;
    static constexpr Single DesignHeight = 3765;

    // Builds the child controls with their design-time settings. The
    // Initialize event has not run yet.
    UserControl1();
    UserControl1(const UserControl1&) = delete;
    UserControl1& operator=(const UserControl1&) = delete;

    // Pointer input from the container, posted to the queue. x and y are in
    // the control's coordinates (twips); buttons are a mask, 1 left, 2 right,
    // 4 middle: a press or release carries the button that changed, a move
    // the buttons held during it. False when the queue is full
    // (MessageQueue::MaxPending): nothing was queued.
    bool PostMouse(framework::MouseAction action, Single x, Single y, Integer button, Integer shift)
    {
        return Queue.Post({ action, x, y, button, shift, nullptr });
    }
    // An event for one element, x and y already relative to it: no
    // hit-testing, no capture.
    bool PostMouseTo(framework::Control& element, framework::MouseAction action, Single x, Single y, Integer button, Integer shift)
    {
        return Queue.Post({ action, x, y, button, shift, &element });
    }
    // A wheel turn at a point in control coordinates, delta in Qt's units.
    // Like pointer input, false when the queue is full.
    bool PostWheel(Single x, Single y, double delta, Integer shift)
    {
        framework::Message message { framework::MouseAction::Move, x, y, 0, shift, nullptr };
        message.kind = framework::InputKind::Wheel;
        message.delta = delta;
        return Queue.Post(message);
    }
    bool PostKey(framework::Key key, Integer shift)
    {
        framework::Message message { framework::MouseAction::Move, 0, 0, 0, shift, nullptr };
        message.kind = framework::InputKind::Key;
        message.key = static_cast<Integer>(key);
        return Queue.Post(message);
    }
    bool PostFocus(bool focused)
    {
        framework::Message message { framework::MouseAction::Move, 0, 0, 0, 0, nullptr };
        message.kind = framework::InputKind::Focus;
        message.key = focused ? 1 : 0;
        return Queue.Post(message);
    }
    // The container's message pump: dispatches everything queued.
    void DispatchPending() { Queue.DispatchPending(); }

    // Host services.
    void DoEvents() { Queue.DoEvents(); }
    void PropertyChanged(std::string_view name)
    {
        if (Site)
            Site->PropertyChanged(name);
    }

    // The control's own surface: `BackColor`, `Width`, `Height`.
    framework::Surface UserControl;
    framework::PictureBox Picture1;
    framework::ControlArray<framework::Label> LabelPEQ;
    framework::ControlArray<framework::Label> LabelHLP;
    framework::ControlArray<framework::Shape> Shape2;
    framework::ControlArray<framework::ImageBox> Image2;
    framework::ControlArray<framework::Label> LabelF;
    framework::ControlArray<framework::Label> LabeldB;
    framework::ImageBox Image1;
    // The dotted rectangle around the focused marker, shown only while the
    // control has the focus.
    framework::Shape FocusRing;
    // The read-out near the pointer, and the outlines that highlight the
    // marker under the pointer and the selected band's, while ShowReadout is on.
    framework::Label Readout;
    framework::Shape HoverHighlight;
    framework::Shape SelectionHighlight;

    framework::MouseRouter Router;
    framework::MessageQueue Queue;
    framework::ControlSite* Site = nullptr;
    UserControl1Events* Events = nullptr;

    // The points of the last completed sweep, in plotting order; the sweep
    // records into the other buffer and swaps when it completes.
    static constexpr size_t MaxCurvePoints = SweepSteps + Bands;
    struct CurveRecord {
        std::array<CurvePoint, MaxCurvePoints> points {};
        size_t count = 0;
    };
    const CurveRecord& Curve() const { return m_curves[m_completedCurve]; }
    CurveRecord& SweepRecord() { return m_curves[1 - m_completedCurve]; }
    void SweepCompleted()
    {
        m_completedCurve = 1 - m_completedCurve;
        ++m_sweeps;
    }
    // Sweeps completed since creation, for tests and the benchmark.
    uint64_t Sweeps() const { return m_sweeps; }

    // Listeners of the band markers, the edge markers and the Q handles.
    ArrayMouseHandler BandMarkerListener;
    ArrayMouseHandler EdgeMarkerListener;
    ArrayMouseHandler QHandleListener;
    // The canvas's: a double-click on the empty graph.
    ArrayMouseHandler CanvasListener;
    ControlKeyboardHandler KeyboardListener;

    EditingState Editing;
    AnalyzerState Analyzer;
    ColourDefaults DefaultColours;

    SweepMemo Memo;

private:
    std::array<CurveRecord, 2> m_curves;
    size_t m_completedCurve = 0;
    uint64_t m_sweeps = 0;
};

}
