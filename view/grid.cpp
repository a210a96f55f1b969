#include "view/grid.h"

#include "view/curve.h"
#include "view/geometry.h"
#include "view/plotting.h"

#include "framework/decimal_text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vandrel {

using vandrel::framework::Divide;
using vandrel::framework::Integer;
using vandrel::framework::IntegerDifference;
using vandrel::framework::IntegerProduct;
using vandrel::framework::ToInteger;
using vandrel::framework::ToSingle;

namespace {

// One step of DrawGrid: a run-time error abandons this step only.
template<typename Step>
void Tolerate(Step&& step)
{
    try {
        step();
    } catch (const framework::RuntimeError&) {
    }
}

// The shortest decimal text that reads back as the value ("1", "2.5").
std::string ShortestDecimal(double value) { return framework::ShortestDecimal(value); }

// The rows' padding: a caption of one character gets two blanks before it,
// one of two characters one.
std::string Padded(const std::string& caption)
{
    if (caption.size() == 1)
        return "  " + caption;
    if (caption.size() == 2)
        return " " + caption;
    return caption;
}

// Line i = 3..32: 30..90 Hz, 100..1000, 1000..10000, then 10, 20 and 30 kHz.
Integer GridLineFrequency(int i)
{
    if (i <= 9)
        return IntegerProduct(10, i);
    if (i <= 19)
        return IntegerProduct(100, i - 9);
    if (i <= 29)
        return IntegerProduct(1000, i - 19);
    return IntegerProduct(10000, i - 29);
}

}

void DrawGrid(UserControl1& uc, const OleColor& gridColour)
{
    framework::PictureBox& canvas = uc.Picture1;

    Tolerate([&] { canvas.Cls(); });
    Tolerate([&] { canvas.SetDrawWidth(1); });
    Tolerate([&] { canvas.SetPicture(framework::LoadPicture()); });
    Tolerate([&] {
        const GainRange range = GainRangeOf(uc.Gain_Scale);
        uc.Grid_BottomdB = range.bottomdB;
        uc.Grid_TopdB = range.topdB;
        uc.Grid_Divs = range.divs;
    });
    Tolerate([&] {
        uc.X_Scale = ToSingle((canvas.Width() - static_cast<double>(IntegerProduct(2, uc.Left_Margin)) - 200) / 3 / Ln10);
    });
    Tolerate([&] {
        uc.Y_Scale = ToSingle(Divide(canvas.Height(), IntegerDifference(uc.Grid_TopdB, uc.Grid_BottomdB)));
    });
    Integer s = 0;
    Tolerate([&] { s = ToInteger(Divide(canvas.Height(), uc.Grid_Divs)); });

    Tolerate([&] { uc.LabeldB(0).SetLeft(ToSingle(canvas.Left() - 350.0)); });
    Tolerate([&] { uc.LabeldB(0).SetTop(ToSingle(canvas.Top() - 100.0)); });
    Tolerate([&] { uc.LabeldB(0).SetCaption(std::to_string(uc.Grid_TopdB)); });
    Tolerate([&] {
        if (uc.Grid_TopdB > 0)
            uc.LabeldB(0).SetCaption("+" + uc.LabeldB(0).Caption());
    });
    // A zoomed scale's top caption ("+6") is padded as the rows' are, so
    // that the column stays right-aligned; the classic "+20" needs none.
    Tolerate([&] {
        if (Zoomed(uc))
            uc.LabeldB(0).SetCaption(Padded(uc.LabeldB(0).Caption()));
    });
    Integer d = 0;
    Tolerate([&] { d = ToInteger(Divide(IntegerDifference(uc.Grid_TopdB, uc.Grid_BottomdB), uc.Grid_Divs)); });

    Integer v = 0;
    for (int i = 1; i <= uc.Grid_Divs; ++i) {
        Tolerate([&] {
            Single y = IntegerProduct(s, i);
            canvas.Line(0, y, canvas.Width(), y, gridColour);
        });
        Tolerate([&] { uc.LabeldB.Load(i); });
        Tolerate([&] { uc.LabeldB(i).SetLeft(uc.LabeldB(0).Left()); });
        Tolerate([&] { uc.LabeldB(i).SetTop(ToSingle(canvas.Top() - 100.0 + IntegerProduct(s, i))); });
        Tolerate([&] { uc.LabeldB(i).SetVisible(true); });
        Tolerate([&] {
            v = IntegerDifference(uc.Grid_TopdB, IntegerProduct(i, d));
            uc.LabeldB(i).SetCaption(std::to_string(v));
        });
        Tolerate([&] {
            if (v > 0)
                uc.LabeldB(i).SetCaption("+" + uc.LabeldB(i).Caption());
        });
        Tolerate([&] {
            if (uc.LabeldB(i).Caption().size() == 1)
                uc.LabeldB(i).SetCaption("  " + uc.LabeldB(i).Caption());
        });
        Tolerate([&] {
            if (uc.LabeldB(i).Caption().size() == 2)
                uc.LabeldB(i).SetCaption(" " + uc.LabeldB(i).Caption());
        });
    }

    // Rows a wider scale had and this one has not.
    for (int i = uc.Grid_Divs + 1; uc.LabeldB.Exists(i); ++i)
        Tolerate([&] { uc.LabeldB(i).SetVisible(false); });

    Tolerate([&] { uc.LabelF(0).SetLeft(ToSingle(static_cast<double>(canvas.Left()) + uc.Left_Margin - 20)); });
    Tolerate([&] { uc.LabelF(0).SetTop(ToSingle(static_cast<double>(canvas.Top()) + canvas.Height() + 50)); });
    Tolerate([&] { uc.LabelF(0).SetCaption("20"); });
    Tolerate([&] { canvas.Line(uc.Left_Margin, 0, uc.Left_Margin, canvas.Height(), gridColour); });

    int k = 0;
    Single x = 0;
    for (int i = 3; i <= 32; ++i) {
        Integer f = 0;
        Tolerate([&] { f = GridLineFrequency(i); });
        Tolerate([&] { x = ToSingle(uc.Left_Margin + (framework::Log(f) - Ln20) * uc.X_Scale); });
        Tolerate([&] { canvas.Line(x, 0, x, canvas.Height(), gridColour); });

        bool labelled = false;
        Integer value = 0;
        Tolerate([&] {
            int n = i;
            int e = 1;
            if (n > 10)
                n = n + 1;
            while (n > 10) {
                n = n - 10;
                e = e + 1;
            }
            labelled = n == 2 || n == 5 || n == 10;
            if (labelled)
                value = ToInteger(n * std::pow(10.0, e));
        });
        if (!labelled)
            continue;
        Tolerate([&] { k = k + 1; });
        Tolerate([&] { uc.LabelF.Load(k); });
        Tolerate([&] { uc.LabelF(k).SetLeft(ToSingle(static_cast<double>(x) + canvas.Left() - 100)); });
        Tolerate([&] { uc.LabelF(k).SetTop(uc.LabelF(0).Top()); });
        Tolerate([&] {
            if (value < 1000)
                uc.LabelF(k).SetCaption(std::to_string(value));
            else
                uc.LabelF(k).SetCaption(ShortestDecimal(value / 1000.0) + "k");
        });
        Tolerate([&] { uc.LabelF(k).SetVisible(true); });
    }

    Tolerate([&] { canvas.SetDrawWidth(2); });
    Tolerate([&] { uc.Image1.SetPicture(canvas.Image()); });
}

void Resize(UserControl1& uc)
{
    framework::PictureBox& canvas = uc.Picture1;
    // A control too small for the canvas gets an empty canvas, not an error.
    canvas.SetWidth(std::max(0.0f, ToSingle(static_cast<double>(uc.UserControl.Width()) - canvas.Left())));
    canvas.SetHeight(std::max(0.0f, ToSingle(static_cast<double>(uc.UserControl.Height()) - 2.0 * uc.LabelF(0).Height())));
    canvas.SetTop(ToSingle(uc.LabelF(0).Height() / 2.0));
    DrawGrid(uc, uc.Net_BackColor);
    uc.Markers_Dirty = -1;
    Integer band = 0;
    DrawCurve(uc, band);
    PlaceShownMarkers(uc);
}

void PlaceShownMarkers(UserControl1& uc)
{
    // The markers the user can see follow the new scale too; hidden ones
    // (bands not in use, a marker parked by a drag) are left alone. The
    // redraw has completed by now: a marker the host's values cannot place
    // (a cutoff below 0 Hz, say) stays where it was instead of failing it.
    auto placeOrKeep = [](framework::Label& marker, auto place) {
        const Single left = marker.Left();
        const Single top = marker.Top();
        try {
            place();
        } catch (const framework::RuntimeError&) {
            marker.SetLeft(left);
            marker.SetTop(top);
        }
    };
    for (Integer b = 0; b < Bands - 1; ++b) {
        if (uc.LabelPEQ.Exists(b) && uc.LabelPEQ(b).Visible())
            placeOrKeep(uc.LabelPEQ(b), [&] { PlaceBandMarker(uc, b); });
    }
    for (Integer e = 0; e < Edges; ++e) {
        if (uc.LabelHLP(e).Visible())
            placeOrKeep(uc.LabelHLP(e), [&] { PlaceEdgeMarker(uc, e); });
    }
}

}
