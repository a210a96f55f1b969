#pragma once

#include "framework/controls.h"
#include "framework/message_queue.h"
#include "framework/mouse_router.h"
#include "framework/site.h"
#include "state/events.h"
#include "state/state.h"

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

    explicit ArrayMouseHandler(UserControl1& control)
        : m_control(control)
    {
    }

    void SetHandler(Handler handler) { m_handler = handler; }

    void OnMouse(framework::MouseAction action, Integer index, Integer button, Integer shift, Single x, Single y) override
    {
        if (m_handler)
            m_handler(m_control, action, index, button, shift, x, y);
    }

private:
    UserControl1& m_control;
    Handler m_handler = nullptr;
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

    framework::MouseRouter Router;
    framework::MessageQueue Queue;
    framework::ControlSite* Site = nullptr;
    UserControl1Events* Events = nullptr;

    // The points of the last completed sweep, in plotting order; the sweep
    // records into the other buffer and swaps when it completes.
    static constexpr size_t MaxCurvePoints = 254 + Bands;
    struct CurveRecord {
        std::array<CurvePoint, MaxCurvePoints> points {};
        size_t count = 0;
    };
    const CurveRecord& Curve() const { return m_curves[m_completedCurve]; }
    CurveRecord& SweepRecord() { return m_curves[1 - m_completedCurve]; }
    void SweepCompleted() { m_completedCurve = 1 - m_completedCurve; }

    // Listeners of the band markers, the edge markers and the Q handles.
    ArrayMouseHandler BandMarkerListener;
    ArrayMouseHandler EdgeMarkerListener;
    ArrayMouseHandler QHandleListener;

private:
    std::array<CurveRecord, 2> m_curves;
    size_t m_completedCurve = 0;
};

}
