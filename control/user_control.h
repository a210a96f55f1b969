#pragma once

#include "control/events.h"
#include "control/state.h"
#include "framework/controls.h"
#include "framework/message_queue.h"
#include "framework/mouse_router.h"
#include "framework/site.h"

#include <array>
#include <memory>
#include <string_view>

namespace vandrel {

// One point of a sweep as it was plotted.
struct CurvePoint {
    Single F, dB, x, y;
};

// The control object: its state record, its child controls and the host
// services it calls. The procedures of the subsystems (response/, view/,
// editing/, control/) are free functions that work on it directly.
class UserControl1 : public ControlState {
public:
    static constexpr Single DesignWidth = 10380;
    static constexpr Single DesignHeight = 3765;

    // Builds the child controls with their design-time settings. The
    // Initialize event has not run yet.
    UserControl1();
    UserControl1(const UserControl1&) = delete;
    UserControl1& operator=(const UserControl1&) = delete;

    // The events the container raises on the control.
    void Initialize();
    void Resize();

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

private:
    std::array<CurveRecord, 2> m_curves;
    size_t m_completedCurve = 0;
};

}
