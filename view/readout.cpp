#include "view/readout.h"

#include "vandrel/Model.h"
#include "view/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vandrel {

namespace {

// Far from the pointer enough that the cursor does not cover it.
constexpr double PointerGap = 180;
// The read-out's box reaches this far past its text on every side.
constexpr Single BoxPadding = 30;

std::string Printed(const char* format, double value)
{
    char text[64];
    int length = std::snprintf(text, sizeof text, format, value);
    return length > 0 ? std::string(text, std::min<size_t>(static_cast<size_t>(length), sizeof text - 1)) : std::string();
}

// A point far off the canvas is as good as its edge: ShowReadoutAt keeps
// the box inside.
Single OnCanvas(double coordinate)
{
    return static_cast<Single>(std::clamp(coordinate, -1e7, 1e7));
}

std::string TypeName(Integer type)
{
    const model::BandTypeNames* names = model::NamesOfBandType(type);
    return names ? std::string(names->text) : "?";
}

}

std::string FrequencyText(Single F)
{
    if (!std::isfinite(F))
        return "? Hz";
    if (std::fabs(F) >= 1000)
        return Printed("%.2f kHz", F / 1000.0);
    return Printed("%.0f Hz", F);
}

std::string BandReadoutText(Integer band, Single F, Single dB, Single Q, Integer type)
{
    return std::to_string(band + 1) + "  " + FrequencyText(F) + "  " + Printed("%+.1f dB", dB) + "  " + Printed("Q %.2f", Q)
        + "  " + TypeName(type);
}

std::string EdgeReadoutText(Integer edge, Single F)
{
    return std::string(edge == 0 ? "L" : "H") + "  " + FrequencyText(F);
}

std::string CurveReadoutText(Single F, Single dB)
{
    return FrequencyText(F) + "  " + Printed("%+.1f dB", dB);
}

void ShowReadoutAt(UserControl1& uc, const std::string& text, Single x, Single y)
{
    framework::Label& readout = uc.Readout;
    readout.SetCaption(text);
    // A box of the canvas's colour behind the text: the grid, the curve and
    // the Q marks do not run through it, and the text keeps its contrast.
    readout.SetBack(true, uc.Picture1.BackColor());
    readout.SetPadding(BoxPadding);
    // Above the markers loaded after it, whose digits would cut the text.
    uc.Picture1.BringToFront(readout);
    double width = readout.Width(), height = readout.Height();
    double canvasWidth = uc.Picture1.Width(), canvasHeight = uc.Picture1.Height();
    double left = x + PointerGap;
    if (left + width > canvasWidth)
        left = x - PointerGap - width;
    double top = y + PointerGap;
    if (top + height > canvasHeight)
        top = y - PointerGap - height;
    left = std::clamp(left, 0.0, std::max(0.0, canvasWidth - width));
    top = std::clamp(top, 0.0, std::max(0.0, canvasHeight - height));
    readout.SetLeft(static_cast<Single>(left));
    readout.SetTop(static_cast<Single>(top));
    readout.SetVisible(true);
}

void HideReadout(UserControl1& uc)
{
    uc.Readout.SetVisible(false);
}

void ShowEditReadout(UserControl1& uc, const EditItem& item)
{
    if (uc.Editing.showReadout == 0)
        return;
    try {
        const Integer set = uc.Set_Index;
        if (item.kind == EditItem::Kind::Band) {
            const Integer band = item.index;
            const Single F = uc.Band_F(set, band), dB = uc.Band_dB(set, band);
            const double x = FreqToX(uc, F), y = dBToY(uc, dB);
            if (!std::isfinite(x) || !std::isfinite(y))
                return HideReadout(uc);
            ShowReadoutAt(uc, BandReadoutText(band, F, dB, uc.Band_Q(set, band), uc.Band_Type(set, band)), OnCanvas(x), OnCanvas(y));
        } else if (item.kind == EditItem::Kind::Edge) {
            const Single F = uc.Edge_F(set, item.index);
            const double x = FreqToX(uc, F);
            if (!std::isfinite(x))
                return HideReadout(uc);
            ShowReadoutAt(uc, EdgeReadoutText(item.index, F), OnCanvas(x), OnCanvas(dBToY(uc, uc.Grid_TopdB)));
        }
    } catch (const framework::RuntimeError&) {
        HideReadout(uc);
    }
}

}
