#include "control/properties.h"

#include "editing/band_commands.h"
#include "framework/text.h"
#include "vandrel/EdgeAlignments.h"
#include "vandrel/Model.h"
#include "view/curve.h"
#include "view/geometry.h"
#include "view/grid.h"
#include "view/plotting.h"

#include <array>
#include <string>
#include <utility>

namespace vandrel {

using vandrel::framework::ErrorNumber;
using vandrel::framework::PropertyType;
using vandrel::framework::Raise;
using vandrel::framework::ToInteger;

namespace {

constexpr Integer MaxBandCount = model::MaxBands;
constexpr Integer Drag_dB_Ceiling = model::DragGainCeiling;
constexpr Integer Drag_dB_Floor = model::DragGainFloor;

// A band or edge parameter changed: the selected band's marker and the Q
// marks move at the next redraw, which happens now unless the host holds it
// off. `Sel_Band` is passed itself, since the redraw yields to pending
// messages and a handler run there may select another band.
void ParameterRedraw(UserControl1& uc)
{
    uc.Markers_Dirty = -1;
    if (uc.Draw_Enble == -1)
        DrawCurve(uc, uc.Sel_Band);
}

void CurveRedraw(UserControl1& uc)
{
    Integer band = 0;
    DrawCurve(uc, band);
}

void GridRedraw(UserControl1& uc)
{
    DrawGrid(uc, uc.Net_BackColor);
    CurveRedraw(uc);
}

}

// A negative `EQ_Number` is refused with the invalid-property-value error
// before anything is stored; values above 15 store 15.
Integer Get_EQ_Number(const UserControl1& uc)
{
    return uc.Band_Count;
}

void Put_EQ_Number(UserControl1& uc, Integer value)
{
    // No marker exists below index 0: storing a negative count would fail
    // half-way with the markers of the old count still shown.
    if (value < 0)
        Raise(ErrorNumber::InvalidPropertyValue, "EQ_Number must not be negative");

    uc.Band_Count = value > MaxBandCount ? MaxBandCount : value;
    uc.PropertyChanged("EQ_Number");

    ShowBandMarkers(uc);
    CurveRedraw(uc);
}

OleColor Get_dBF_BackColor(const UserControl1& uc)
{
    return uc.LabeldB(0).ForeColor();
}

void Put_dBF_BackColor(UserControl1& uc, OleColor value)
{
    uc.DefaultColours.axisLabels = false;
    MarkDefaultColours(uc);
    uc.LabeldB.ForEach([&](framework::Label& label) { label.SetForeColor(value); });
    uc.LabelF.ForEach([&](framework::Label& label) { label.SetForeColor(value); });
    uc.PropertyChanged("dBF_BackColor");
}

OleColor Get_Number_BackColor(const UserControl1& uc)
{
    return uc.Number_BackColor;
}

void Put_Number_BackColor(UserControl1& uc, OleColor value)
{
    uc.Number_BackColor = value;
    uc.DefaultColours.markers = false;
    MarkDefaultColours(uc);
    ColourMarkers(uc, value);
    uc.PropertyChanged("Number_BackColor");
}

OleColor Get_Net_BackColor(const UserControl1& uc)
{
    return uc.Net_BackColor;
}

void Put_Net_BackColor(UserControl1& uc, OleColor value)
{
    uc.Net_BackColor = value;
    uc.PropertyChanged("Net_BackColor");
    GridRedraw(uc);
}

OleColor Get_Curve_BackColor(const UserControl1& uc)
{
    return uc.Curve_BackColor;
}

void Put_Curve_BackColor(UserControl1& uc, OleColor value)
{
    uc.Curve_BackColor = value;
    uc.DefaultColours.curve = false;
    uc.PropertyChanged("Curve_BackColor");
    CurveRedraw(uc);
}

OleColor Get_BackColor1(const UserControl1& uc)
{
    return uc.Picture1.BackColor();
}

void Put_BackColor1(UserControl1& uc, OleColor value)
{
    uc.Picture1.SetBackColor(value);
    GridRedraw(uc);
    uc.PropertyChanged("BackColor1");
}

OleColor Get_BackColor2(const UserControl1& uc)
{
    return uc.UserControl.BackColor();
}

void Put_BackColor2(UserControl1& uc, OleColor value)
{
    uc.UserControl.SetBackColor(value);
    uc.PropertyChanged("BackColor2");
}

Integer Get_EQ_Index(const UserControl1& uc)
{
    return uc.Sel_Band;
}

void Put_EQ_Index(UserControl1& uc, Integer value)
{
    uc.Sel_Band = value > uc.Band_Count ? uc.Band_Count : value;
    ParameterRedraw(uc);
}

// The band properties act on the selected band `Sel_Band`.
Single Get_EQ_F(const UserControl1& uc)
{
    return uc.Band_F(uc.Set_Index, uc.Sel_Band);
}

void Put_EQ_F(UserControl1& uc, Single value)
{
    uc.Band_F(uc.Set_Index, uc.Sel_Band) = value;
    ParameterRedraw(uc);
}

Single Get_EQ_Q(const UserControl1& uc)
{
    return uc.Band_Q(uc.Set_Index, uc.Sel_Band);
}

void Put_EQ_Q(UserControl1& uc, Single value)
{
    uc.Band_Q(uc.Set_Index, uc.Sel_Band) = value;
    ParameterRedraw(uc);
}

Single Get_EQ_dB(const UserControl1& uc)
{
    return uc.Band_dB(uc.Set_Index, uc.Sel_Band);
}

void Put_EQ_dB(UserControl1& uc, Single value)
{
    uc.Band_dB(uc.Set_Index, uc.Sel_Band) = value;
    ParameterRedraw(uc);
}

Integer Get_EQ_Type(const UserControl1& uc)
{
    return uc.Band_Type(uc.Set_Index, uc.Sel_Band);
}

void Put_EQ_Type(UserControl1& uc, Integer value)
{
    uc.Band_Type(uc.Set_Index, uc.Sel_Band) = value;
    ParameterRedraw(uc);
}

// The cutoffs and their drag limits are kept as floats and read back rounded
// half to even; a value outside the 16-bit range is the overflow error.
Integer Get_HP_F(const UserControl1& uc)
{
    return ToInteger(uc.Edge_F(uc.Set_Index, 1));
}

void Put_HP_F(UserControl1& uc, Integer value)
{
    uc.Edge_F(uc.Set_Index, 1) = static_cast<Single>(value);
    ParameterRedraw(uc);
    PlaceEdgeMarker(uc, 1);
}

Integer Get_LP_F(const UserControl1& uc)
{
    return ToInteger(uc.Edge_F(uc.Set_Index, 0));
}

void Put_LP_F(UserControl1& uc, Integer value)
{
    uc.Edge_F(uc.Set_Index, 0) = static_cast<Single>(value);
    ParameterRedraw(uc);
    PlaceEdgeMarker(uc, 0);
}

Flag Get_LP_Enable(const UserControl1& uc)
{
    return uc.Edge_On(uc.Set_Index, 0);
}

void Put_LP_Enable(UserControl1& uc, Flag value)
{
    uc.Edge_On(uc.Set_Index, 0) = value;
    uc.LabelHLP(0).SetVisible(value != 0);
    ParameterRedraw(uc);
    PlaceEdgeMarker(uc, 0);
    uc.PropertyChanged("LP_Enable");
}

Flag Get_HP_Enable(const UserControl1& uc)
{
    return uc.Edge_On(uc.Set_Index, 1);
}

void Put_HP_Enable(UserControl1& uc, Flag value)
{
    uc.Edge_On(uc.Set_Index, 1) = value;
    uc.LabelHLP(1).SetVisible(value != 0);
    ParameterRedraw(uc);
    PlaceEdgeMarker(uc, 1);
    uc.PropertyChanged("HP_Enable");
}

Integer Get_dB_Max(const UserControl1& uc)
{
    return uc.Drag_dB_Max;
}

void Put_dB_Max(UserControl1& uc, Integer value)
{
    uc.Drag_dB_Max = value > Drag_dB_Ceiling ? Drag_dB_Ceiling : value;
    uc.PropertyChanged("dB_Max");
}

Integer Get_dB_Min(const UserControl1& uc)
{
    return uc.Drag_dB_Min;
}

void Put_dB_Min(UserControl1& uc, Integer value)
{
    uc.Drag_dB_Min = value < Drag_dB_Floor ? Drag_dB_Floor : value;
    uc.PropertyChanged("dB_Min");
}

Integer Get_LP_Max(const UserControl1& uc)
{
    return ToInteger(uc.Edge_Max(uc.Set_Index, 0));
}

void Put_LP_Max(UserControl1& uc, Integer value)
{
    uc.Edge_Max(uc.Set_Index, 0) = static_cast<Single>(value);
}

Integer Get_HP_Max(const UserControl1& uc)
{
    return ToInteger(uc.Edge_Max(uc.Set_Index, 1));
}

void Put_HP_Max(UserControl1& uc, Integer value)
{
    uc.Edge_Max(uc.Set_Index, 1) = static_cast<Single>(value);
}

Integer Get_LP_Min(const UserControl1& uc)
{
    return ToInteger(uc.Edge_Min(uc.Set_Index, 0));
}

void Put_LP_Min(UserControl1& uc, Integer value)
{
    uc.Edge_Min(uc.Set_Index, 0) = static_cast<Single>(value);
}

Integer Get_HP_Min(const UserControl1& uc)
{
    return ToInteger(uc.Edge_Min(uc.Set_Index, 1));
}

void Put_HP_Min(UserControl1& uc, Integer value)
{
    uc.Edge_Min(uc.Set_Index, 1) = static_cast<Single>(value);
}

// 1 selects slope code 0 on both edges, any other value code 3; reads back
// 1 for code 0 and 2 for any other code of the low-pass edge.
Integer Get_HLP_Type(const UserControl1& uc)
{
    return model::HLPTypeOfSlopeCode(uc.Edge_Type(uc.Set_Index, 0));
}

void Put_HLP_Type(UserControl1& uc, Integer value)
{
    // One value serves both edges: 12 or 24 dB per octave Butterworth.
    const Integer code = model::SlopeCodeOfHLPType(value);
    uc.Edge_Type(uc.Set_Index, 0) = code;
    uc.Edge_Type(uc.Set_Index, 1) = code;
    ParameterRedraw(uc);
    PlaceEdgeMarker(uc, 0);
}

Flag Get_Draw_Enble(const UserControl1& uc)
{
    return uc.Draw_Enble;
}

void Put_Draw_Enble(UserControl1& uc, Flag value)
{
    uc.Draw_Enble = value;
}

// Both off by default, so that the control looks and drags as before.
Flag Get_ShowReadout(const UserControl1& uc)
{
    return uc.Editing.showReadout;
}

void Put_ShowReadout(UserControl1& uc, Flag value)
{
    uc.Editing.showReadout = value;
    if (value == 0) {
        uc.Readout.SetVisible(false);
        uc.Editing.hovered = {};
    }
    PlaceHighlights(uc);
}

Flag Get_KeepGrabOffset(const UserControl1& uc)
{
    return uc.Editing.keepGrabOffset;
}

void Put_KeepGrabOffset(UserControl1& uc, Flag value)
{
    uc.Editing.keepGrabOffset = value;
}

// The grid's dB range (view/geometry.h); markers, drags and the read-out
// follow it. A code outside the list is refused before anything is stored.
Integer Get_GainScale(const UserControl1& uc)
{
    return uc.Gain_Scale;
}

void Put_GainScale(UserControl1& uc, Integer value)
{
    if (value < 0 || value >= GainScaleCount)
        Raise(ErrorNumber::InvalidPropertyValue, "GainScale must lie in 0 .. " + std::to_string(GainScaleCount - 1) + "; " + std::to_string(value) + " was refused");
    uc.Gain_Scale = value;
    uc.PropertyChanged("GainScale");
    DrawGrid(uc, uc.Net_BackColor);
    // The Q marks stay with the selected band where it has a marker.
    Integer band = uc.LabelPEQ.Exists(uc.Sel_Band) ? uc.Sel_Band : Integer(0);
    uc.Markers_Dirty = -1;
    DrawCurve(uc, band);
    PlaceShownMarkers(uc);
    PlaceFocusRing(uc);
    PlaceHighlights(uc);
}

// Each edge's slope code, any of the nine alignments; HLP_Type still sets
// both at once to code 0 or 3. A code outside them is refused before
// anything is stored.
namespace {

void PutSlope(UserControl1& uc, Integer edge, Integer value, const char* name)
{
    if (value < 0 || value >= EdgeAlignmentCount)
        Raise(ErrorNumber::InvalidPropertyValue, std::string(name) + " must lie in 0 .. " + std::to_string(EdgeAlignmentCount - 1) + "; " + std::to_string(value) + " was refused");
    uc.Edge_Type(uc.Set_Index, edge) = value;
    ParameterRedraw(uc);
    PlaceEdgeMarker(uc, edge);
}

}

Integer Get_LP_Slope(const UserControl1& uc)
{
    return uc.Edge_Type(uc.Set_Index, 0);
}

void Put_LP_Slope(UserControl1& uc, Integer value)
{
    PutSlope(uc, 0, value, "LP_Slope");
}

Integer Get_HP_Slope(const UserControl1& uc)
{
    return uc.Edge_Type(uc.Set_Index, 1);
}

void Put_HP_Slope(UserControl1& uc, Integer value)
{
    PutSlope(uc, 1, value, "HP_Slope");
}

// Whether the selected band is on; the band keeps its values either way.
Flag Get_EQ_Enabled(const UserControl1& uc)
{
    return uc.Band_Off(uc.Set_Index, uc.Sel_Band) != 0 ? framework::False : framework::True;
}

void Put_EQ_Enabled(UserControl1& uc, Flag value)
{
    uc.Band_Off(uc.Set_Index, uc.Sel_Band) = value != 0 ? framework::False : framework::True;
    DimSwitchedOffMarkers(uc);
    ParameterRedraw(uc);
}

// A command of a band's menu on the selected band; there is nothing to read.
Integer Get_BandCommand(const UserControl1&)
{
    return model::NoBandCommand;
}

void Put_BandCommand(UserControl1& uc, Integer value)
{
    RunBandCommand(uc, value);
}

Flag Get_Bypass(const UserControl1& uc)
{
    return uc.Bypass;
}

void Put_Bypass(UserControl1& uc, Flag value)
{
    const Flag bypass = value != 0 ? framework::True : framework::False;
    if (bypass == uc.Bypass)
        return;
    uc.Bypass = bypass;
    uc.PropertyChanged("Bypass");
    DimSwitchedOffMarkers(uc);
    ParameterRedraw(uc);
}

namespace {

// Redraws after a change to the analyzer; when the redraw raises, `undo`
// puts the previous state back and it is drawn again before the error goes
// on, so a failing call changes nothing.
template<typename Undo>
void RedrawOrUndo(UserControl1& uc, Undo undo)
{
    try {
        ParameterRedraw(uc);
    } catch (...) {
        undo();
        uc.Analyzer.placed.placed = false;
        try {
            ParameterRedraw(uc);
        } catch (...) {
            // The error of the change is the one to report.
        }
        throw;
    }
}

}

void ShowSpectrum(UserControl1& uc, std::vector<SpectrumPoint> spectrum)
{
    uc.Analyzer.spectrum.swap(spectrum);
    uc.Analyzer.placed.placed = false;
    if (uc.Analyzer.show != 0)
        RedrawOrUndo(uc, [&] { uc.Analyzer.spectrum.swap(spectrum); });
}

void SetAnalyzer(UserControl1& uc, Flag show, OleColor color)
{
    const bool visibleChange = show != uc.Analyzer.show || (show != 0 && color != uc.Analyzer.color);
    const Flag previousShow = uc.Analyzer.show;
    const OleColor previousColor = uc.Analyzer.color;
    uc.Analyzer.show = show;
    uc.Analyzer.color = color;
    if (visibleChange) {
        RedrawOrUndo(uc, [&] {
            uc.Analyzer.show = previousShow;
            uc.Analyzer.color = previousColor;
        });
    }
}

Integer IntegerValue(const PropertyValue& value)
{
    if (value.type != PropertyType::Integer)
        Raise(ErrorNumber::InvalidPropertyValue);
    return value.integer;
}

Single SingleValue(const PropertyValue& value)
{
    if (value.type != PropertyType::Single)
        Raise(ErrorNumber::InvalidPropertyValue);
    return value.single;
}

Flag BooleanValue(const PropertyValue& value)
{
    if (value.type != PropertyType::Boolean)
        Raise(ErrorNumber::InvalidPropertyValue);
    return value.boolean;
}

OleColor ColorValue(const PropertyValue& value)
{
    if (value.type != PropertyType::Color)
        Raise(ErrorNumber::InvalidPropertyValue);
    return value.color;
}

namespace {

// How a value of each property type travels in a PropertyValue.
template<PropertyType> struct Carrier;

template<> struct Carrier<PropertyType::Integer> {
    static PropertyValue Wrap(Integer value) { return PropertyValue::OfInteger(value); }
    static Integer Unwrap(const PropertyValue& value) { return IntegerValue(value); }
};

template<> struct Carrier<PropertyType::Single> {
    static PropertyValue Wrap(Single value) { return PropertyValue::OfSingle(value); }
    static Single Unwrap(const PropertyValue& value) { return SingleValue(value); }
};

template<> struct Carrier<PropertyType::Boolean> {
    static PropertyValue Wrap(Flag value) { return PropertyValue::OfBoolean(value); }
    static Flag Unwrap(const PropertyValue& value) { return BooleanValue(value); }
};

template<> struct Carrier<PropertyType::Color> {
    static PropertyValue Wrap(OleColor value) { return PropertyValue::OfColor(value); }
    static OleColor Unwrap(const PropertyValue& value) { return ColorValue(value); }
};

template<PropertyType type, auto Get, auto Put>
constexpr PropertyEntry Entry(std::string_view name, int32_t dispid, std::string_view helpString = {})
{
    return {
        name,
        dispid,
        type,
        helpString,
        [](UserControl1& uc) { return Carrier<type>::Wrap(Get(uc)); },
        [](UserControl1& uc, const PropertyValue& value) { Put(uc, Carrier<type>::Unwrap(value)); },
    };
}

// Only BackColor1 has a help string in the type library.
constexpr std::string_view HelpString(std::string_view name)
{
    return name == "BackColor1" ? "设置、返回控件的背景色。" : "";
}

constexpr PropertyEntry Properties[] = {
#define VANDREL_ENTRY(Name, Id, Type, ...) Entry<PropertyType::Type, Get_##Name, Put_##Name>(#Name, Id, HelpString(#Name)),
    VANDREL_PROPERTIES(VANDREL_ENTRY)
};

constexpr PropertyEntry EditingProperties[] = {
    VANDREL_EDITING_PROPERTIES(VANDREL_ENTRY)
#undef VANDREL_ENTRY
};

}

framework::PropertyTable<UserControl1> UserControl1Properties()
{
    return Properties;
}

framework::PropertyTable<UserControl1> UserControl1EditingProperties()
{
    return EditingProperties;
}

const PropertyEntry* FindProperty(std::string_view name)
{
    for (const PropertyEntry& entry : Properties) {
        if (framework::EqualIgnoringAsciiCase(entry.name, name))
            return &entry;
    }
    return nullptr;
}

const PropertyEntry* FindPropertyByDispid(int32_t dispid)
{
    for (const PropertyEntry& entry : Properties) {
        if (entry.dispid == dispid)
            return &entry;
    }
    return nullptr;
}

}
