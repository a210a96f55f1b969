/*
 * Turns response points and band settings into curve segments and marker positions, using the
 * scales already held in the control. A sweep passes its points in order to PlotPoint, which
 * carries the pen position between calls in Last_X and Last_Y. After the curve come the band
 * marker, its Q marks and then the outlines, in that order, because the later steps read the
 * position left on the marker.
 */
#include "view/plotting.h"

#include "view/geometry.h"

#include <algorithm>

namespace vandrel {

using vandrel::framework::Divide;
using vandrel::framework::Log;
using vandrel::framework::ToSingle;

namespace {

// Band b is shown by LabelPEQ(b) for b = 0..14; band 15 has no marker.
constexpr Integer LastBandMarker = 14;

// ln(F / 20) * X_Scale - w / 2 + Left_Margin: a marker of width w centred on F.
Single MarkerLeft(const ControlState& s, Single F, Single w)
{
    // Half the width comes off so that the label's middle sits on F: at 20 Hz the logarithm is 0
    // and the middle falls on Left_Margin.
    return ToSingle(Log(Divide(F, 20.0)) * s.X_Scale - w / 2.0 + s.Left_Margin);
}

}

void PlotPoint(UserControl1& uc, const Single& f, const Single& g)
{
    Single x = ToSingle(FreqToX(uc, f));
    Single y = ToSingle(dBToY(uc, g));
    // DrawCurve sets Last_X to -1 before a sweep, so the first point only stores its position and
    // draws no segment.
    if (uc.Last_X > 0)
        uc.Picture1.Line(uc.Last_X, uc.Last_Y, x, y, uc.Curve_BackColor, uc.DefaultColours.curve);
    uc.Last_X = x;
    uc.Last_Y = y;

    auto& record = uc.SweepRecord();
    // Points past the record's capacity are still drawn, just not kept.
    if (record.count < record.points.size())
        record.points[record.count++] = { f, g, x, y };
}

void PlaceBandMarker(UserControl1& uc, Integer b)
{
    framework::Label& marker = uc.LabelPEQ(b);
    Single F = uc.Band_F(uc.Set_Index, b);
    Single G = uc.Band_dB(uc.Set_Index, b);
    marker.SetLeft(MarkerLeft(uc, F, marker.Width()));
    if (Zoomed(uc)) {
        // A gain beyond a zoomed scale, or at its edge, would put the marker
        // off the graph: it stays inside, at the edge, where it can be grabbed.
        double y = dBToY(uc, std::clamp<double>(G, uc.Grid_BottomdB, uc.Grid_TopdB));
        // On the +-6 dB scale a gain of +6 gives y = 0 and top = -200, which the clamp below
        // raises to 0. Its inner max keeps the upper bound from falling under 0 when the canvas is
        // shorter than the marker, since std::clamp needs ordered bounds.
        double top = G >= 0 ? y - 200 : y + 20;
        marker.SetTop(ToSingle(std::clamp(top, 0.0, std::max(0.0, static_cast<double>(uc.Picture1.Height()) - marker.Height()))));
        return;
    }
    if (G >= 0)
        marker.SetTop(ToSingle(dBToY(uc, G) - 200));
    else
        marker.SetTop(ToSingle(dBToY(uc, G) + 20));
}

void PlaceEdgeMarker(UserControl1& uc, Integer e)
{
    framework::Label& marker = uc.LabelHLP(e);
    marker.SetLeft(MarkerLeft(uc, uc.Edge_F(uc.Set_Index, e), marker.Width()));
    // Grid_TopdB * Y_Scale is where dBToY puts 0 dB, so the marker is centred on that row.
    marker.SetTop(ToSingle(static_cast<double>(uc.Grid_TopdB) * uc.Y_Scale - marker.Height() / 2.0));
}

void PlaceQMarks(UserControl1& uc, Integer b)
{
    framework::Label& marker = uc.LabelPEQ(b);
    double centre = static_cast<double>(marker.Left()) + marker.Width() / 2.0;
    // The marks close in as Q rises: Q 1 puts them 720 twips from the centre, Q 4 only 180.
    double offset = Divide(720.0, uc.Band_Q(uc.Set_Index, b));
    framework::Shape& left = uc.Shape2(0);
    framework::Shape& right = uc.Shape2(1);

    left.SetLeft(ToSingle(centre - offset - left.Width()));
    right.SetLeft(ToSingle(centre + offset));
    // The marks go under a boosted band's marker and above a cut one's, the side on which
    // PlaceBandMarker left the gain's point.
    if (uc.Band_dB(uc.Set_Index, b) >= 0)
        left.SetTop(ToSingle(static_cast<double>(marker.Top()) + marker.Height()));
    else
        left.SetTop(ToSingle(static_cast<double>(marker.Top()) - left.Height()));
    right.SetTop(left.Top());

    uc.Image2(0).SetTop(left.Top());
    uc.Image2(0).SetLeft(left.Left());
    uc.Image2(1).SetTop(right.Top());
    uc.Image2(1).SetLeft(right.Left());
}

void MarkerStep(UserControl1& uc, Integer band)
{
    // An error raised while placing leaves the flag at -1, so the next call tries again.
    if (uc.Markers_Dirty == -1) {
        PlaceBandMarker(uc, band);
        PlaceQMarks(uc, band);
        bool visible = uc.Band_Count > 0;
        uc.Shape2(0).SetVisible(visible);
        uc.Shape2(1).SetVisible(visible);
        uc.Image2(0).SetVisible(visible);
        uc.Image2(1).SetVisible(visible);
    }
    uc.Markers_Dirty = 0;
}

void ShowBandMarkers(UserControl1& uc)
{
    const Integer count = uc.Band_Count;
    for (Integer i = count; i <= LastBandMarker; ++i)
        uc.LabelPEQ(i).SetVisible(false);
    for (Integer i = 0; i <= count - 1; ++i)
        uc.LabelPEQ(i).SetVisible(true);
    // Set before the placing loop, so the flag stands even if a placement raises.
    uc.Markers_Dirty = -1;
    for (Integer i = 0; i <= count - 1; ++i) {
        PlaceBandMarker(uc, i);
        uc.LabelPEQ(i).SetForeColor(uc.Number_BackColor);
        uc.LabelPEQ(i).SetVisible(true);
    }
    DimSwitchedOffMarkers(uc);
}

void DimSwitchedOffMarkers(UserControl1& uc)
{
    const bool bypass = uc.Bypass != 0;
    for (Integer i = 0; i <= LastBandMarker; ++i)
        uc.LabelPEQ(i).SetDimmed(bypass || uc.Band_Off(uc.Set_Index, i) != 0);
    // The edge markers follow the bypass alone; no per-edge switch is read.
    uc.LabelHLP(0).SetDimmed(bypass);
    uc.LabelHLP(1).SetDimmed(bypass);
}

void ColourMarkers(UserControl1& uc, OleColor colour)
{
    uc.Shape2(0).SetBorderColor(colour);
    uc.Shape2(1).SetBorderColor(colour);
    for (Integer i = 0; i <= LastBandMarker; ++i)
        uc.LabelPEQ(i).SetForeColor(colour);
    uc.LabelHLP(0).SetForeColor(colour);
    uc.LabelHLP(1).SetForeColor(colour);
}

void MarkDefaultColours(UserControl1& uc)
{
    const bool markers = uc.DefaultColours.markers;
    uc.LabelPEQ.ForEach([&](framework::Label& marker) { marker.SetKeepsContrast(markers); });
    uc.LabelHLP.ForEach([&](framework::Label& marker) { marker.SetKeepsContrast(markers); });
    uc.Shape2.ForEach([&](framework::Shape& mark) { mark.SetKeepsContrast(markers); });
    const bool labels = uc.DefaultColours.axisLabels;
    uc.LabeldB.ForEach([&](framework::Label& label) { label.SetKeepsContrast(labels); });
    uc.LabelF.ForEach([&](framework::Label& label) { label.SetKeepsContrast(labels); });
}

namespace {

const framework::Label* MarkerOf(const UserControl1& uc, const EditItem& item)
{
    if (item.kind == EditItem::Kind::Band && uc.LabelPEQ.Exists(item.index))
        return &uc.LabelPEQ(item.index);
    if (item.kind == EditItem::Kind::Edge && uc.LabelHLP.Exists(item.index))
        return &uc.LabelHLP(item.index);
    // A band without a label ends here too; Outline takes null as a reason to hide.
    return nullptr;
}

void Outline(framework::Shape& ring, const framework::Label* marker, bool show, double gap)
{
    if (!show || !marker || !marker->Visible()) {
        ring.SetVisible(false);
        return;
    }
    ring.SetLeft(ToSingle(static_cast<double>(marker->Left()) - gap));
    ring.SetTop(ToSingle(static_cast<double>(marker->Top()) - gap));
    // The gap counts on both sides: 30 makes the ring 60 twips wider than the marker.
    ring.SetWidth(ToSingle(static_cast<double>(marker->Width()) + 2 * gap));
    ring.SetHeight(ToSingle(static_cast<double>(marker->Height()) + 2 * gap));
    ring.SetBorderColor(marker->ForeColor());
    ring.SetVisible(true);
}

}

void PlaceHighlights(UserControl1& uc)
{
    bool on = uc.Editing.showReadout != 0;
    // Gaps of 0 and 15 here, and 30 for the focus ring, keep the outlines apart when they surround
    // the same marker.
    Outline(uc.HoverHighlight, MarkerOf(uc, uc.Editing.hovered), on, 0);
    Outline(uc.SelectionHighlight, MarkerOf(uc, { EditItem::Kind::Band, uc.Sel_Band }), on, 15);
}

void PlaceFocusRing(UserControl1& uc)
{
    // A little outside the marker, so the ring never covers its digits.
    constexpr double Gap = 30;
    Outline(uc.FocusRing, MarkerOf(uc, uc.Editing.focused), uc.Editing.hasFocus, Gap);
}

}
