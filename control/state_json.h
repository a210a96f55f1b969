#pragma once

// The control's state as JSON, for hosts, tests and tools: every field of the
// state record under its own name, the child controls, and the last curve.
//
// - Tables at the active set `Set_Index`: "Band_F", "Band_Q", "Band_dB",
//   "Band_Type" (16 entries), "Edge_F", "Edge_Type", "Edge_On", "Edge_Min",
//   "Edge_Max" (2 entries); "Section_Q" is 2 arrays of 4 (it has no set).
//   When Set_Index is outside 0..15 each set-indexed table is null (the dump
//   never raises because of a corrupt Set_Index).
// - The scalars by name: "Grid_BottomdB", "Grid_TopdB", "Grid_Divs",
//   "X_Scale", "Y_Scale", "Set_Index", "Band_Count", "Sel_Band", "Last_X",
//   "Last_Y", "Drag_X0", "Markers_Dirty", "Curve_BackColor",
//   "Net_BackColor", "Number_BackColor", "Drag_dB_Max", "Drag_dB_Min",
//   "Left_Margin", "Draw_Enble".
// - "controls": "UserControl" {Width, Height, BackColor}; the single controls
//   "Picture1" and "Image1" as one object each; the control arrays
//   "LabelPEQ", "LabelHLP", "Shape2", "Image2", "LabelF", "LabeldB" as arrays
//   of their loaded elements in index order. Each control: "Index" (arrays
//   only), "Left", "Top", "Width", "Height", "Visible" and, by kind:
//   label "Caption", "ForeColor"; shape "BorderColor"; picture box
//   "BackColor", "MousePointer", "DrawWidth", "Picture" (whether it shows a
//   picture), "Lines" (segments drawn since); image "Picture".
// - "curve": the points of the last completed sweep, in order, each
//   [F, dB, x, y].
//
// Floats are written as the shortest decimal that reads back to the same
// 32-bit value ("1392.6442", not 1392.64416503906); a NaN or an infinity is
// null. Colours are integers, flags -1/0, booleans (Visible, Picture) true or
// false.

#include "state/user_control.h"

#include <nlohmann/json.hpp>

namespace vandrel {

nlohmann::json StateToJson(const UserControl1&);

// A 32-bit float as the JSON number with its shortest round-trip text.
nlohmann::json SingleToJson(Single);

}
