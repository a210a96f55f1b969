/*
 * Takes a read-only snapshot of the control and returns it as one JSON object. StateToJson writes
 * the fields of the state record first, then the child controls and the focus, and last the points
 * of the completed curve. Row cuts the active set's row out of a set-indexed table, while the
 * ControlJson overloads add their own keys to the shared ones from Common, and ArrayJson applies
 * them to each element of a control array. Floats pass through SingleToJson, which decides between
 * a number and null.
 */
#include "control/state_json.h"

#include "framework/decimal_text.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace vandrel {

using nlohmann::json;

json SingleToJson(Single value)
{
    // JSON has no notation for NaN or infinity, so they leave here as null before any text is
    // made. Readers must therefore accept null in place of a float.
    if (!std::isfinite(value))
        return nullptr;
    // The shortest text that reads back as this float, read as a double: that
    // double prints back as the same short text.
    return std::strtod(framework::ShortestDecimal(value).c_str(), nullptr);
}

namespace {

bool ValidSet(const ControlState& s)
{
    // The index is signed, so both ends are tested: -1 must not reach the table lookup in Row, and
    // ParameterSets itself is already one past the last row.
    return s.Set_Index >= 0 && s.Set_Index < ParameterSets;
}

// This pair of overloads lets Row serve both kinds of table: Integer cells stay integers, and
// Single cells get the short text or null.
json Value(Single v) { return SingleToJson(v); }
json Value(Integer v) { return v; }

// Row Set_Index of a set-indexed table, or null for a corrupt Set_Index.
template<typename T, size_t Rows, size_t Columns>
json Row(const ControlState& s, const framework::Table<T, Rows, Columns>& table)
{
    if (!ValidSet(s))
        return nullptr;
    json row = json::array();
    for (size_t c = 0; c < Columns; ++c)
        row.push_back(Value(table(s.Set_Index, static_cast<int32_t>(c))));
    return row;
}

json Common(const framework::Control& control)
{
    json j = json::object();
    // A negative index means the control belongs to no array, and the key is then left out.
    // Element 0 of an array still gets its "Index" of 0.
    if (control.Index() >= 0)
        j["Index"] = control.Index();
    j["Left"] = SingleToJson(control.Left());
    j["Top"] = SingleToJson(control.Top());
    j["Width"] = SingleToJson(control.Width());
    j["Height"] = SingleToJson(control.Height());
    j["Visible"] = control.Visible();
    return j;
}

json ControlJson(const framework::Label& label)
{
    json j = Common(label);
    j["Caption"] = label.Caption();
    j["ForeColor"] = label.ForeColor();
    return j;
}

json ControlJson(const framework::Shape& shape)
{
    json j = Common(shape);
    j["BorderColor"] = shape.BorderColor();
    return j;
}

json ControlJson(const framework::ImageBox& image)
{
    json j = Common(image);
    j["Picture"] = static_cast<bool>(image.GetPicture());
    return j;
}

json ControlJson(const framework::PictureBox& canvas)
{
    json j = Common(canvas);
    j["BackColor"] = canvas.BackColor();
    j["MousePointer"] = canvas.MousePointer();
    j["DrawWidth"] = canvas.DrawWidth();
    j["Picture"] = static_cast<bool>(canvas.GetPicture());
    // Only the number of segments is written, not their coordinates.
    j["Lines"] = canvas.Lines().size();
    return j;
}

template<typename T>
json ArrayJson(const framework::ControlArray<T>& array)
{
    // Starts as an explicit empty array because a default json is null: an array without loaded
    // elements then comes out as [] and readers can iterate it without a special case.
    json elements = json::array();
    array.ForEach([&](const T& element) { elements.push_back(ControlJson(element)); });
    return elements;
}

}

json StateToJson(const UserControl1& uc)
{
    // A reference to the base part of the same object, not a copy, so s and uc show the same
    // state.
    const ControlState& s = uc;
    json j = json::object();

    j["Band_F"] = Row(s, s.Band_F);
    j["Band_Q"] = Row(s, s.Band_Q);
    j["Band_dB"] = Row(s, s.Band_dB);
    j["Band_Type"] = Row(s, s.Band_Type);
    j["Edge_F"] = Row(s, s.Edge_F);
    j["Edge_Type"] = Row(s, s.Edge_Type);
    j["Edge_On"] = Row(s, s.Edge_On);
    j["Edge_Min"] = Row(s, s.Edge_Min);
    j["Edge_Max"] = Row(s, s.Edge_Max);
    // Section_Q has no set dimension, so it bypasses Row and is written even when a corrupt
    // Set_Index turns the tables above into null.
    json sectionQ = json::array();
    for (int e = 0; e < Edges; ++e) {
        json sections = json::array();
        for (int k = 0; k < SectionsPerEdge; ++k)
            sections.push_back(SingleToJson(s.Section_Q(e, k)));
        sectionQ.push_back(std::move(sections));
    }
    j["Section_Q"] = std::move(sectionQ);

    j["Grid_BottomdB"] = s.Grid_BottomdB;
    j["Grid_TopdB"] = s.Grid_TopdB;
    j["Grid_Divs"] = s.Grid_Divs;
    j["X_Scale"] = SingleToJson(s.X_Scale);
    j["Y_Scale"] = SingleToJson(s.Y_Scale);
    // Written as it stands, even out of range, so that a reader who finds null tables can see the
    // value that caused them.
    j["Set_Index"] = s.Set_Index;
    j["Band_Count"] = s.Band_Count;
    j["Sel_Band"] = s.Sel_Band;
    j["Last_X"] = SingleToJson(s.Last_X);
    j["Last_Y"] = SingleToJson(s.Last_Y);
    j["Drag_X0"] = SingleToJson(s.Drag_X0);
    j["Markers_Dirty"] = s.Markers_Dirty;
    j["Curve_BackColor"] = s.Curve_BackColor;
    j["Net_BackColor"] = s.Net_BackColor;
    j["Number_BackColor"] = s.Number_BackColor;
    j["Drag_dB_Max"] = s.Drag_dB_Max;
    j["Drag_dB_Min"] = s.Drag_dB_Min;
    j["Left_Margin"] = s.Left_Margin;
    j["Draw_Enble"] = s.Draw_Enble;

    json controls = json::object();
    // The library turns a braced list into an object when each entry is a pair that starts with a
    // string; an entry of another shape would make the whole list an array.
    controls["UserControl"] = {
        { "Width", SingleToJson(uc.UserControl.Width()) },
        { "Height", SingleToJson(uc.UserControl.Height()) },
        { "BackColor", uc.UserControl.BackColor() },
    };
    controls["Picture1"] = ControlJson(uc.Picture1);
    controls["LabelPEQ"] = ArrayJson(uc.LabelPEQ);
    controls["LabelHLP"] = ArrayJson(uc.LabelHLP);
    controls["Shape2"] = ArrayJson(uc.Shape2);
    controls["Image2"] = ArrayJson(uc.Image2);
    controls["LabelF"] = ArrayJson(uc.LabelF);
    controls["LabeldB"] = ArrayJson(uc.LabeldB);
    controls["Image1"] = ControlJson(uc.Image1);
    controls["Readout"] = ControlJson(uc.Readout);
    controls["FocusRing"] = ControlJson(uc.FocusRing);
    controls["HoverHighlight"] = ControlJson(uc.HoverHighlight);
    controls["SelectionHighlight"] = ControlJson(uc.SelectionHighlight);
    j["controls"] = std::move(controls);
    // With no focus the key is still present, as null. A kind other than None and Band is written
    // as "Edge", so a new kind needs its own case here.
    const EditItem& focused = uc.Editing.focused;
    if (focused.kind == EditItem::Kind::None)
        j["Focused"] = nullptr;
    else
        j["Focused"] = { { "Kind", focused.kind == EditItem::Kind::Band ? "Band" : "Edge" }, { "Index", focused.index } };
    j["HasFocus"] = uc.Editing.hasFocus;

    json curve = json::array();
    // Curve() returns the completed buffer. A sweep in progress records into the other one, so its
    // partial points never show up here.
    const UserControl1::CurveRecord& record = uc.Curve();
    // The second test keeps the index inside the fixed array even if count were larger than its
    // size.
    for (size_t i = 0; i < record.count && i < record.points.size(); ++i) {
        const CurvePoint& p = record.points[i];
        // Readers find the four values by position. A non-finite one becomes null and keeps its
        // place, so the others do not shift.
        curve.push_back(json::array({ SingleToJson(p.F), SingleToJson(p.dB), SingleToJson(p.x), SingleToJson(p.y) }));
    }
    j["curve"] = std::move(curve);
    return j;
}

}
