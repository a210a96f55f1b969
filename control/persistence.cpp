#include "control/persistence.h"

#include "control/properties.h"
#include "vandrel/EdgeAlignments.h"
#include "view/curve.h"
#include "view/geometry.h"
#include "view/grid.h"
#include "view/plotting.h"

#include <algorithm>
#include <optional>

namespace vandrel {

using vandrel::framework::PropertyBag;

namespace {

// Markers exist for bands 0..14 only, and the sweep's tables hold 16 bands.
constexpr Integer MaxBandCount = model::MaxBands;

Integer ReadInteger(PropertyBag& bag, std::string_view name, Integer defaultValue)
{
    return IntegerValue(bag.ReadProperty(name, PropertyValue::OfInteger(defaultValue)));
}

Flag ReadBoolean(PropertyBag& bag, std::string_view name, Flag defaultValue)
{
    return BooleanValue(bag.ReadProperty(name, PropertyValue::OfBoolean(defaultValue)));
}

// A colour the bag stores is the host's; one it leaves out stays a default,
// and so does every colour of a bag that cannot tell.
OleColor ReadColor(PropertyBag& bag, std::string_view name, OleColor defaultValue, bool& isDefault)
{
    std::optional<PropertyValue> stored = bag.ReadStoredProperty(name, framework::PropertyType::Color);
    isDefault = !stored;
    return ColorValue(stored ? *stored : bag.ReadProperty(name, PropertyValue::OfColor(defaultValue)));
}

OleColor ReadColor(PropertyBag& bag, std::string_view name, OleColor defaultValue)
{
    bool isDefault = false;
    return ReadColor(bag, name, defaultValue, isDefault);
}

// The entries as read, in the order they are read.
struct SavedSettings {
    Integer bandCount;
    OleColor netColor;
    OleColor curveColor;
    OleColor axisLabelColor;
    OleColor canvasColor;
    Flag lowPassOn;
    Flag highPassOn;
    Integer lowPassType;
    Integer highPassType;
    Integer dragdBMax;
    Integer dragdBMin;
    OleColor markerColor;
    OleColor surfaceColor;
    ColourDefaults defaults;
    Integer gainScale;
    std::optional<Integer> highPassSlope;
    Flag bypass;
};

SavedSettings ReadSettings(PropertyBag& bag)
{
    SavedSettings saved;
    saved.bandCount = ReadInteger(bag, "EQ_Number", PropertyDefault::EQ_Number);
    saved.netColor = ReadColor(bag, "Net_BackColor", PropertyDefault::Net_BackColor);
    saved.curveColor = ReadColor(bag, "Curve_BackColor", PropertyDefault::Curve_BackColor, saved.defaults.curve);
    saved.axisLabelColor = ReadColor(bag, "dBF_BackColor", PropertyDefault::dBF_BackColor, saved.defaults.axisLabels);
    saved.canvasColor = ReadColor(bag, "BackColor1", PropertyDefault::BackColor1);
    saved.lowPassOn = ReadBoolean(bag, "LP_Enable", PropertyDefault::LP_Enable);
    saved.highPassOn = ReadBoolean(bag, "HP_Enable", PropertyDefault::HP_Enable);
    saved.lowPassType = ReadInteger(bag, "HLP_Type", PropertyDefault::HLP_Type);
    saved.highPassType = ReadInteger(bag, "HLP_Type", PropertyDefault::HLP_Type);
    saved.dragdBMax = ReadInteger(bag, "dB_Max", PropertyDefault::dB_Max);
    saved.dragdBMin = ReadInteger(bag, "dB_Min", PropertyDefault::dB_Min);
    saved.markerColor = ReadColor(bag, "Number_BackColor", PropertyDefault::Number_BackColor, saved.defaults.markers);
    saved.surfaceColor = ReadColor(bag, "BackColor2", PropertyDefault::BackColor2);
    // Beside the classic entries, read only where the bag holds it; a code
    // this control does not know shows the classic scale.
    std::optional<PropertyValue> gainScale = bag.ReadStoredProperty("GainScale", framework::PropertyType::Integer);
    saved.gainScale = gainScale ? IntegerValue(*gainScale) : PropertyDefault::GainScale;
    if (saved.gainScale < 0 || saved.gainScale >= GainScaleCount)
        saved.gainScale = PropertyDefault::GainScale;
    std::optional<PropertyValue> bypass = bag.ReadStoredProperty("Bypass", framework::PropertyType::Boolean);
    saved.bypass = bypass && BooleanValue(*bypass) != 0 ? framework::True : framework::False;
    // A high-pass code of its own; one outside the nine is left out.
    if (std::optional<PropertyValue> slope = bag.ReadStoredProperty("HP_Slope", framework::PropertyType::Integer)) {
        Integer code = IntegerValue(*slope);
        if (code >= 0 && code < EdgeAlignmentCount)
            saved.highPassSlope = code;
    }
    return saved;
}

}

void WriteProperties(const UserControl1& uc, PropertyBag& bag)
{
    using framework::PropertyValue;
    bag.WriteProperty("EQ_Number", PropertyValue::OfInteger(uc.Band_Count), PropertyValue::OfInteger(PropertyDefault::EQ_Number));
    bag.WriteProperty("Net_BackColor", PropertyValue::OfColor(uc.Net_BackColor), PropertyValue::OfColor(PropertyDefault::Net_BackColor));
    bag.WriteProperty("Curve_BackColor", PropertyValue::OfColor(uc.Curve_BackColor), PropertyValue::OfColor(PropertyDefault::Curve_BackColor));
    bag.WriteProperty("dBF_BackColor", PropertyValue::OfColor(uc.LabeldB(0).ForeColor()), PropertyValue::OfColor(PropertyDefault::dBF_BackColor));
    bag.WriteProperty("BackColor1", PropertyValue::OfColor(uc.Picture1.BackColor()), PropertyValue::OfColor(PropertyDefault::BackColor1));
    bag.WriteProperty("BackColor2", PropertyValue::OfColor(uc.UserControl.BackColor()), PropertyValue::OfColor(PropertyDefault::BackColor2));
    bag.WriteProperty("HP_Enable", PropertyValue::OfBoolean(uc.Edge_On(uc.Set_Index, 1)), PropertyValue::OfBoolean(PropertyDefault::HP_Enable));
    bag.WriteProperty("LP_Enable", PropertyValue::OfBoolean(uc.Edge_On(uc.Set_Index, 0)), PropertyValue::OfBoolean(PropertyDefault::LP_Enable));
    bag.WriteProperty("dB_Max", PropertyValue::OfInteger(uc.Drag_dB_Max), PropertyValue::OfInteger(PropertyDefault::dB_Max));
    bag.WriteProperty("dB_Min", PropertyValue::OfInteger(uc.Drag_dB_Min), PropertyValue::OfInteger(PropertyDefault::dB_Min));
    bag.WriteProperty("Number_BackColor", PropertyValue::OfColor(uc.Number_BackColor), PropertyValue::OfColor(PropertyDefault::Number_BackColor));
    // The slope code itself, not the property's 1 or 2.
    bag.WriteProperty("HLP_Type", PropertyValue::OfInteger(uc.Edge_Type(uc.Set_Index, 0)), PropertyValue::OfInteger(PropertyDefault::HLP_Type));
    // Written only off the classic scale, so that a bag of a control that
    // never zoomed holds the classic entries alone.
    if (uc.Edge_Type(uc.Set_Index, 1) != uc.Edge_Type(uc.Set_Index, 0))
        bag.WriteProperty("HP_Slope", PropertyValue::OfInteger(uc.Edge_Type(uc.Set_Index, 1)), PropertyValue::OfInteger(PropertyDefault::HP_Slope));
    if (uc.Gain_Scale != PropertyDefault::GainScale)
        bag.WriteProperty("GainScale", PropertyValue::OfInteger(uc.Gain_Scale), PropertyValue::OfInteger(PropertyDefault::GainScale));
    if (uc.Bypass != PropertyDefault::Bypass)
        bag.WriteProperty("Bypass", PropertyValue::OfBoolean(uc.Bypass), PropertyValue::OfBoolean(PropertyDefault::Bypass));
}

void ReadProperties(UserControl1& uc, PropertyBag& bag)
{
    const SavedSettings saved = ReadSettings(bag);

    // A count beyond 15 would place a marker that does not exist, and a
    // negative one would hide markers below index 0: both would stop the
    // read half-way.
    uc.Band_Count = std::clamp(saved.bandCount, Integer(0), MaxBandCount);
    uc.Net_BackColor = saved.netColor;
    uc.Curve_BackColor = saved.curveColor;
    uc.Picture1.SetBackColor(saved.canvasColor);
    uc.Edge_On(uc.Set_Index, 0) = saved.lowPassOn;
    uc.Edge_On(uc.Set_Index, 1) = saved.highPassOn;
    // A code outside 0..8 is kept: the response goes on with the sections
    // of the last valid code, and the code is written back as it was read.
    uc.Edge_Type(uc.Set_Index, 0) = saved.lowPassType;
    uc.Edge_Type(uc.Set_Index, 1) = saved.highPassSlope.value_or(saved.highPassType);
    uc.Drag_dB_Max = saved.dragdBMax;
    uc.Drag_dB_Min = saved.dragdBMin;
    uc.Number_BackColor = saved.markerColor;
    uc.UserControl.SetBackColor(saved.surfaceColor);
    uc.DefaultColours = saved.defaults;
    MarkDefaultColours(uc);
    uc.Gain_Scale = saved.gainScale;
    uc.Bypass = saved.bypass;

    ColourMarkers(uc, uc.Number_BackColor);
    uc.PropertyChanged("Number_BackColor");

    uc.LabelHLP(1).SetVisible(uc.Edge_On(uc.Set_Index, 1) != 0);
    uc.LabelHLP(0).SetVisible(uc.Edge_On(uc.Set_Index, 0) != 0);
    // With the scale of the last grid: the grid is drawn again only at the end.
    PlaceEdgeMarker(uc, 0);
    PlaceEdgeMarker(uc, 1);

    uc.LabeldB.ForEach([&](framework::Label& label) { label.SetForeColor(saved.axisLabelColor); });
    uc.LabelF.ForEach([&](framework::Label& label) { label.SetForeColor(saved.axisLabelColor); });

    ShowBandMarkers(uc);

    DrawGrid(uc, uc.Net_BackColor);
    Integer band = 0;
    DrawCurve(uc, band);
    // The markers above were placed by the last grid's scale; a zoomed one
    // differs from it by far more than a resize, so they follow it now.
    if (Zoomed(uc))
        PlaceShownMarkers(uc);
}

}
