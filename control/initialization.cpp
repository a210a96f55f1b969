/*
 * Brings a new control to its starting state in one pass: input listeners are connected to the
 * editing handlers, the band labels are loaded, the tables get their defaults and the first
 * picture is drawn. The order matters at both ends, because loaded labels inherit their listener
 * and the drawing follows the values set before it.
 */
#include "control/initialization.h"

#include "editing/band_commands.h"
#include "editing/band_drag.h"
#include "editing/edge_drag.h"
#include "editing/keyboard_editing.h"
#include "editing/q_drag.h"
#include "vandrel/Model.h"
#include "view/curve.h"
#include "view/grid.h"

#include <string>

namespace vandrel {

void Initialize(UserControl1& uc)
{
    // Before the band markers are loaded: later elements inherit the
    // listener of element 0.
    uc.BandMarkerListener.SetHandler(&BracketedBandMarkerMouse);
    uc.EdgeMarkerListener.SetHandler(&BracketedEdgeMarkerMouse);
    uc.QHandleListener.SetHandler(&BracketedQHandleMouse);
    uc.BandMarkerListener.SetWheelHandler(&BandMarkerWheel);
    uc.EdgeMarkerListener.SetWheelHandler(&EdgeMarkerWheel);
    uc.QHandleListener.SetWheelHandler(&QHandleWheel);
    uc.CanvasListener.SetHandler(&CanvasMouse);
    uc.Picture1.SetListener(&uc.CanvasListener);
    uc.KeyboardListener.SetHandlers(&ControlKey, &ControlFocus);
    // The hook holds a reference to the control, so the control must stay at its address for as
    // long as the router can call it.
    uc.Router.onHover = [&uc](framework::Control* hit, Single x, Single y) { ReadoutHover(uc, hit, x, y); };

    // Minus one is the flag's true value; the redraw after a stored equalizer tests for exactly
    // that.
    uc.Draw_Enble = -1;

    uc.Image2(0).SetWidth(uc.Shape2(0).Width());
    uc.Image2(0).SetHeight(uc.Shape2(0).Height());
    uc.Image2(1).SetWidth(uc.Shape2(1).Width());
    uc.Image2(1).SetHeight(uc.Shape2(1).Height());

    // Element 0 is not loaded here. Captions count from one, so element 14 reads "15".
    for (int j = 1; j <= 14; ++j) {
        uc.LabelPEQ.Load(j);
        uc.LabelPEQ(j).SetCaption(std::to_string(j + 1));
    }

    // The drags span the graph.
    for (int e = 0; e < model::EdgeCount; ++e) {
        uc.Edge_Min(0, e) = static_cast<Single>(model::MinimumFrequency);
        uc.Edge_Max(0, e) = static_cast<Single>(model::MaximumFrequency);
    }

    for (int k = 0; k < ParameterSets; ++k) {
        uc.Edge_F(k, 0) = 10000;
        uc.Edge_Type(k, 0) = 0;
        uc.Edge_On(k, 0) = 0;
        uc.Edge_F(k, 1) = 100;
        uc.Edge_Type(k, 1) = 0;
        uc.Edge_On(k, 1) = 0;
    }

    for (int k = 0; k < ParameterSets; ++k) {
        for (int i = 0; i < Bands; ++i) {
            // Spreads the bands evenly: band 0 starts at 100, band 5 at 600.
            uc.Band_F(k, i) = static_cast<Single>((i + 1) * 100);
            uc.Band_Q(k, i) = 10;
            uc.Band_dB(k, i) = 0;
            uc.Band_Type(k, i) = 0;
        }
    }

    uc.Left_Margin = 100;
    uc.Drag_dB_Max = 12;
    uc.Drag_dB_Min = -24;
    uc.Set_Index = 0;
    uc.Band_Count = 6;
    uc.Markers_Dirty = -1;

    uc.Curve_BackColor = RGB(255, 0, 0);
    uc.Net_BackColor = RGB(150, 150, 150);
    uc.Number_BackColor = RGB(255, 255, 255);

    DrawGrid(uc, uc.Net_BackColor);
    Integer band = 0;
    DrawCurve(uc, band);
}

}
