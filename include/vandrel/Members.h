#pragma once

// The members of the control's automation interface as X-macro lists, for
// code that needs no component-model types (the control's own property
// table, containers, documentation). Vandrel.h turns them into the dispatch
// ids and the dual interface.

// The control's properties, in interface order: the one list from which the
// dispatch ids, the dual interface, the automation accessors, the property
// table, the type library and the containers' bindings are made.
//
// X(Name, Dispid, Type, Persisted, Default, Label, Minimum, Maximum, Choices)
//   Type       Integer (16-bit), Single (32-bit float), Boolean (-1 / 0) or
//              Color (0x00BBGGRR, or a system colour 0x800000nn).
//   Persisted  whether the property bag keeps it; Default is then the value
//              left out of the bag (for HLP_Type, its slope code), else the
//              value of a new control.
//   Minimum, Maximum  the range an editor offers (both 0 where none exists):
//              what the control keeps as it is and draws, so frequencies
//              span the graph's 20 Hz .. 20 kHz (where band drags and keys
//              keep them) and the drag gain limits the -24 .. +18 dB the
//              control stores of them.
//   Choices    for a coded value, the names of Minimum, Minimum + 1, ...
//              separated by '|'; empty otherwise.
#include "vandrel/Model.h"

#define VANDREL_PROPERTIES(X) \
    X(EQ_Number, 0x68030018, Integer, true, 5, "Number of bands", 0, vandrel::model::MaxBands, "") \
    X(dBF_BackColor, 0x68030017, Color, true, 0x00000000, "Axis labels", 0, 0, "") \
    X(Number_BackColor, 0x68030016, Color, true, 0x00FFFFFF, "Markers", 0, 0, "") \
    X(Net_BackColor, 0x68030015, Color, true, 0x00969696, "Grid", 0, 0, "") \
    X(Curve_BackColor, 0x68030014, Color, true, 0x000000FF, "Curve", 0, 0, "") \
    X(BackColor1, 0x68030013, Color, true, 0x00000000, "Canvas", 0, 0, "") \
    X(BackColor2, 0x68030012, Color, true, 0x00000096, "Border", 0, 0, "") \
    X(EQ_Index, 0x68030011, Integer, false, 0, "Selected band", 0, vandrel::model::MaxBands - 1, "") \
    X(EQ_F, 0x68030010, Single, false, 100, "Frequency (Hz)", vandrel::model::MinimumFrequency, vandrel::model::MaximumFrequency, "") \
    X(EQ_Q, 0x6803000F, Single, false, 10, "Q", vandrel::model::MinimumQ, vandrel::model::MaximumQ, "") \
    X(EQ_dB, 0x6803000E, Single, false, 0, "Gain (dB)", vandrel::model::GraphBottomdB, vandrel::model::GraphTopdB, "") \
    X(EQ_Type, 0x6803000D, Integer, false, 0, "Type", 0, vandrel::model::BandTypeCount - 1, vandrel::model::BandTypeChoices.data()) \
    X(HP_F, 0x6803000C, Integer, false, 100, "High-pass cutoff (Hz)", vandrel::model::MinimumFrequency, vandrel::model::MaximumFrequency, "") \
    X(LP_F, 0x6803000B, Integer, false, 10000, "Low-pass cutoff (Hz)", vandrel::model::MinimumFrequency, vandrel::model::MaximumFrequency, "") \
    X(LP_Enable, 0x6803000A, Boolean, true, 0, "Low-pass \"L\"", 0, 0, "") \
    X(HP_Enable, 0x68030009, Boolean, true, 0, "High-pass \"H\"", 0, 0, "") \
    X(dB_Max, 0x68030008, Integer, true, 12, "Highest gain a drag reaches (dB)", vandrel::model::DragGainFloor, vandrel::model::DragGainCeiling, "") \
    X(dB_Min, 0x68030007, Integer, true, -24, "Lowest gain a drag reaches (dB)", vandrel::model::DragGainFloor, vandrel::model::DragGainCeiling, "") \
    X(LP_Max, 0x68030006, Integer, false, 20000, "Low-pass drag up to (Hz)", vandrel::model::MinimumFrequency, vandrel::model::MaximumFrequency, "") \
    X(HP_Max, 0x68030005, Integer, false, 20000, "High-pass drag up to (Hz)", vandrel::model::MinimumFrequency, vandrel::model::MaximumFrequency, "") \
    X(LP_Min, 0x68030004, Integer, false, 20, "Low-pass drag down to (Hz)", vandrel::model::MinimumFrequency, vandrel::model::MaximumFrequency, "") \
    X(HP_Min, 0x68030003, Integer, false, 20, "High-pass drag down to (Hz)", vandrel::model::MinimumFrequency, vandrel::model::MaximumFrequency, "") \
    X(HLP_Type, 0x68030001, Integer, true, 0, "Slope", 1, 2, "12 dB/octave|24 dB/octave") \
    X(Draw_Enble, 0x68030000, Boolean, false, -1, "Redraw after each band or edge change", 0, 0, "")

// The events of __UserControl1, each with its arguments, all by reference:
// X(Name, Dispid, Arguments), where Arguments(A) lists A(Name, Type).
#define VANDREL_PEQOUT_ARGUMENTS(A) A(Index, Integer) A(F, Single) A(Q, Single) A(dB, Single) A(TP, Integer)
#define VANDREL_HLPOUT_ARGUMENTS(A) A(Index, Integer) A(F, Single)
#define VANDREL_EVENTS(X) \
    X(PEQOUT, 1, VANDREL_PEQOUT_ARGUMENTS) \
    X(HLPOUT, 2, VANDREL_HLPOUT_ARGUMENTS)

// The editing members, on an interface of their own so that the one above,
// its DISPIDs and its events stay as they are. Same columns as above.
// GainScale: the grid's dB range. LP_Slope and HP_Slope: each edge's slope
// code of its own, any of the nine; the low-pass code is the one the bag
// keeps as "HLP_Type", the high-pass code is kept as "HP_Slope" where it
// differs from it. EQ_Enabled: whether the selected band is on (a band that
// is off keeps its values, is drawn dimmed and left out of the curve).
// Bypass: the whole equalizer left out so, the switches kept. BandCommand:
// writing a code runs it on the selected band as one edit (EditBegin /
// EditEnd of Kind 5), the commands of a band's menu: 1 switch it on or off,
// 2 reset its gain to 0 dB, 3 delete it (the later bands move down), 4 + a
// band type code: give it that type; reads 0.
#define VANDREL_SLOPE_CHOICES \
    "12 dB/oct Butterworth|12 dB/oct Bessel|12 dB/oct Linkwitz-Riley|24 dB/oct Butterworth|24 dB/oct Bessel|24 dB/oct Linkwitz-Riley|48 dB/oct Butterworth|48 dB/oct Bessel|48 dB/oct Linkwitz-Riley"
#define VANDREL_EDITING_PROPERTIES(X) \
    X(ShowReadout, 0x68030040, Boolean, false, 0, "Read-out under the pointer", 0, 0, "") \
    X(KeepGrabOffset, 0x68030041, Boolean, false, 0, "Band drags keep the grab offset", 0, 0, "") \
    X(GainScale, 0x68030042, Integer, true, 0, "Gain scale", 0, 3, "+20 .. -30 dB|+-6 dB|+-12 dB|+-24 dB") \
    X(LP_Slope, 0x68030043, Integer, false, 0, "Low-pass slope", 0, 8, VANDREL_SLOPE_CHOICES) \
    X(HP_Slope, 0x68030044, Integer, true, 0, "High-pass slope", 0, 8, VANDREL_SLOPE_CHOICES) \
    X(EQ_Enabled, 0x68030045, Boolean, false, -1, "Band on", 0, 0, "") \
    X(Bypass, 0x68030046, Boolean, true, 0, "Bypass", 0, 0, "") \
    X(BandCommand, 0x68030047, Integer, false, 0, "Command on the selected band", 0, vandrel::model::BandCommandCount - 1, "")

// The events of __UserControl1Editing. Kind: 0 band drag, 1 Q drag, 2 edge
// drag, 3 wheel, 4 key, 5 a double-click or a band command; Index the band
// or the edge. ContextMenu: the user asked for band Index's menu (right
// press on its marker, the menu key or Shift+F10 on the focused one) at X,
// Y in control twips; the container shows it and runs its choice through
// BandCommand.
#define VANDREL_EDIT_BRACKET_ARGUMENTS(A) A(Index, Integer) A(Kind, Integer)
#define VANDREL_CONTEXT_MENU_ARGUMENTS(A) A(Index, Integer) A(X, Single) A(Y, Single)
#define VANDREL_EDITING_EVENTS(X) \
    X(EditBegin, 3, VANDREL_EDIT_BRACKET_ARGUMENTS) \
    X(EditEnd, 4, VANDREL_EDIT_BRACKET_ARGUMENTS) \
    X(ContextMenu, 5, VANDREL_CONTEXT_MENU_ARGUMENTS)

// Every event a container may hear, from both event interfaces.
#define VANDREL_ALL_EVENTS(X) VANDREL_EVENTS(X) VANDREL_EDITING_EVENTS(X)
