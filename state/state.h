#pragma once

// The control's state record: every table and scalar the procedures of the
// four subsystems read and write directly.

#include "framework/numeric.h"
#include "framework/table.h"

namespace vandrel {

using vandrel::framework::Flag;
using vandrel::framework::Integer;
using vandrel::framework::OleColor;
using vandrel::framework::Single;

constexpr int ParameterSets = 16;
constexpr int Bands = 16;
constexpr int Edges = 2;
constexpr int SectionsPerEdge = 4;
// The fixed sweep frequencies of the curve (response/sweep.h).
constexpr int SweepSteps = 254;

constexpr OleColor RGB(int red, int green, int blue)
{
    return static_cast<OleColor>(red + 256 * green + 65536 * blue);
}

struct ControlState {
    // Band tables, element (set, band).
    framework::Table<Single, ParameterSets, Bands> Band_F;
    framework::Table<Single, ParameterSets, Bands> Band_Q;
    framework::Table<Single, ParameterSets, Bands> Band_dB;
    framework::Table<Integer, ParameterSets, Bands> Band_Type;
    // -1 where the band is switched off: it keeps its values but is left out
    // of the curve and the filters. 0 (on) in a new control.
    framework::Table<Flag, ParameterSets, Bands> Band_Off;

    // Edge tables, element (set, edge); edge 0 is the low-pass, edge 1 the high-pass.
    framework::Table<Single, ParameterSets, Edges> Edge_F;
    framework::Table<Integer, ParameterSets, Edges> Edge_Type;
    framework::Table<Flag, ParameterSets, Edges> Edge_On;
    framework::Table<Single, ParameterSets, Edges> Edge_Min;
    framework::Table<Single, ParameterSets, Edges> Edge_Max;

    // Q of each second-order section of the active alignment, element (edge, section).
    framework::Table<Single, Edges, SectionsPerEdge> Section_Q;

    Integer Grid_BottomdB = 0;
    Integer Grid_TopdB = 0;
    Integer Grid_Divs = 0;
    // GainScale: the grid's dB range, 0 the classic one (view/geometry.h).
    Integer Gain_Scale = 0;
    Single X_Scale = 0;
    Single Y_Scale = 0;
    Integer Set_Index = 0;
    Integer Band_Count = 0;
    Integer Sel_Band = 0;
    Single Last_X = 0;
    Single Last_Y = 0;
    Single Drag_X0 = 0;
    Flag Markers_Dirty = 0;
    OleColor Curve_BackColor = 0;
    OleColor Net_BackColor = 0;
    OleColor Number_BackColor = 0;
    Integer Drag_dB_Max = 0;
    Integer Drag_dB_Min = 0;
    Integer Left_Margin = 0;
    Flag Draw_Enble = 0;
    // -1: every band and both edges are left out of the curve; their values
    // and switches stay.
    Flag Bypass = 0;
};

}
