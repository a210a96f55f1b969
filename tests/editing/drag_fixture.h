#pragma once

// A control at the design size with a recording host, and input posted the
// way a container posts it: in control coordinates, through the queue.

#include "control/initialization.h"
#include "state/user_control.h"
#include "view/grid.h"
#include "view/plotting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace vandrel::testing {

using vandrel::framework::MouseAction;

struct PEQOUTCall {
    Integer Index;
    Single F, Q, dB;
    Integer TP;
    const void* IndexCell;
    const void* FCell;
    const void* QCell;
    const void* dBCell;
    const void* TPCell;
    int depth;  // the queue's nesting depth while the host's handler ran
};

struct HLPOUTCall {
    Integer Index;
    Single F;
    const void* FCell;
};

struct BracketCall {
    bool begin;
    Integer Index, Kind;
    size_t changesBefore;  // PEQOUT and HLPOUT calls raised before it

    friend bool operator==(const BracketCall&, const BracketCall&) = default;
};

class RecordingHost final : public UserControl1Events, public vandrel::framework::ControlSite {
public:
    explicit RecordingHost(const vandrel::framework::MessageQueue& queue)
        : m_queue(queue)
    {
    }

    void PEQOUT(Integer& Index, Single& F, Single& Q, Single& dB, Integer& TP) override
    {
        peqout.push_back({ Index, F, Q, dB, TP, &Index, &F, &Q, &dB, &TP, m_queue.Depth() });
        if (onPEQOUT)
            onPEQOUT(Index, F, Q, dB, TP);
    }
    void HLPOUT(Integer& Index, Single& F) override
    {
        hlpout.push_back({ Index, F, &F });
        if (onHLPOUT)
            onHLPOUT(Index, F);
    }
    void EditBegin(Integer& Index, Integer& Kind) override { brackets.push_back({ true, Index, Kind, peqout.size() + hlpout.size() }); }
    void EditEnd(Integer& Index, Integer& Kind) override { brackets.push_back({ false, Index, Kind, peqout.size() + hlpout.size() }); }
    void ContextMenu(Integer& Index, Single& X, Single& Y) override { menus.push_back({ Index, X, Y }); }
    void HandlerError(const vandrel::framework::RuntimeError& error) override { errors.push_back(error.number()); }
    void PointerShapeChanged(int shape) override { shapes.push_back(shape); }

    std::function<void(Integer&, Single&, Single&, Single&, Integer&)> onPEQOUT;
    std::function<void(Integer&, Single&)> onHLPOUT;
    std::vector<PEQOUTCall> peqout;
    std::vector<HLPOUTCall> hlpout;
    std::vector<BracketCall> brackets;
    struct MenuCall {
        Integer Index;
        Single X, Y;
    };
    std::vector<MenuCall> menus;
    std::vector<vandrel::framework::ErrorNumber> errors;
    std::vector<int> shapes;

private:
    const vandrel::framework::MessageQueue& m_queue;
};

class DragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Initialize(uc);
        uc.UserControl.SetSize(UserControl1::DesignWidth, UserControl1::DesignHeight);
        Resize(uc);
        uc.Events = &host;
        uc.Site = &host;
        for (Integer b = 0; b < uc.Band_Count; ++b) {
            PlaceBandMarker(uc, b);
            uc.LabelPEQ(b).SetVisible(true);
        }
    }

    // Pointer input at a canvas point, dispatched at once.
    void Post(MouseAction action, double canvasX, double canvasY, Integer button)
    {
        uc.PostMouse(action, static_cast<Single>(uc.Picture1.Left() + canvasX), static_cast<Single>(uc.Picture1.Top() + canvasY), button, 0);
    }
    void Press(double x, double y, Integer button = 1)
    {
        Post(MouseAction::Down, x, y, button);
        uc.DispatchPending();
    }
    void Move(double x, double y, Integer buttons = 1)
    {
        Post(MouseAction::Move, x, y, buttons);
        uc.DispatchPending();
    }
    void Release(double x, double y, Integer button = 1)
    {
        Post(MouseAction::Up, x, y, button);
        uc.DispatchPending();
    }
    // A double-click as a container posts it: press, release, then the
    // second press as a DoubleClick and its release.
    void DoubleClick(double x, double y)
    {
        Press(x, y);
        Release(x, y);
        Post(MouseAction::DoubleClick, x, y, 1);
        uc.DispatchPending();
        Release(x, y);
    }
    void TurnWheel(double x, double y, double delta, Integer shift = 0)
    {
        uc.PostWheel(static_cast<Single>(uc.Picture1.Left() + x), static_cast<Single>(uc.Picture1.Top() + y), delta, shift);
        uc.DispatchPending();
    }
    void PressKey(vandrel::framework::Key key, Integer shift = 0)
    {
        uc.PostKey(key, shift);
        uc.DispatchPending();
    }
    void SetFocus(bool focused)
    {
        uc.PostFocus(focused);
        uc.DispatchPending();
    }

    struct Point {
        double x, y;
    };
    static Point CentreOf(const vandrel::framework::Control& control)
    {
        return { control.Left() + control.Width() / 2.0, control.Top() + control.Height() / 2.0 };
    }

    // The canvas x of a frequency and the y of a gain, straight from the
    // formulas, as a check independent of the mappings under test.
    double XOf(double f) const { return uc.Left_Margin + uc.X_Scale * std::log(f / 20); }
    double YOf(double g) const { return (uc.Grid_TopdB - g) * uc.Y_Scale; }

    // Clears the canvas; a redraw after this leaves lines on it again.
    void ForgetDrawing() { uc.Picture1.Cls(); }
    bool Redrawn() const { return !uc.Picture1.Lines().empty(); }

    bool CurvePassesThrough(Single F) const
    {
        const auto& curve = uc.Curve();
        for (size_t i = 0; i < curve.count; ++i) {
            if (curve.points[i].F == F)
                return true;
        }
        return false;
    }

    UserControl1 uc;
    RecordingHost host { uc.Queue };
};

}
