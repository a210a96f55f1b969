/*
 * Builds a control by writing its state fields directly and plotting once, then copies the plotted
 * frequencies, bands and edge sections into plain vectors.
 */
#include "bench/fixtures.h"

#include "control/initialization.h"
#include "view/curve.h"
#include "view/grid.h"

#include <cmath>

namespace bench {

std::unique_ptr<vandrel::UserControl1> BusyControl()
{
    auto uc = std::make_unique<vandrel::UserControl1>();
    Initialize(*uc);
    uc->UserControl.SetSize(vandrel::UserControl1::DesignWidth, vandrel::UserControl1::DesignHeight);
    Resize(*uc);
    uc->Band_Count = 15;
    for (int b = 0; b < 15; ++b) {
        // Each centre is 1.55 times the last, from 30 Hz at b = 0 to about 13.9 kHz at b = 14.
        uc->Band_F(0, b) = static_cast<float>(30 * std::pow(1.55, b));
        uc->Band_Q(0, b) = 0.5f + static_cast<float>(b % 5);
        uc->Band_dB(0, b) = static_cast<float>((b % 7) * 3 - 9);
        uc->Band_Type(0, b) = static_cast<vandrel::Integer>(b % 3);
    }
    uc->Edge_On(0, 0) = -1;
    uc->Edge_On(0, 1) = -1;
    uc->Edge_Type(0, 0) = 6;
    uc->Edge_Type(0, 1) = 8;
    uc->Edge_F(0, 0) = 12000;
    uc->Edge_F(0, 1) = 40;
    vandrel::Integer band = 0;
    // Plot only after every field above is set, since SweepOf pairs these points with the current
    // band values.
    vandrel::DrawCurve(*uc, band);
    return uc;
}

Sweep SweepOf(const vandrel::UserControl1& uc)
{
    Sweep sweep;
    for (size_t i = 0; i < uc.Curve().count; ++i)
        sweep.frequencies.push_back(uc.Curve().points[i].F);
    for (int b = 0; b < uc.Band_Count; ++b) {
        // Dividing by 40 makes A the square root of the linear gain: +9 dB gives about 1.68.
        sweep.bands.push_back({ uc.Band_F(0, b), uc.Band_Q(0, b), static_cast<float>(std::pow(10.0, uc.Band_dB(0, b) / 40.0)), uc.Band_Type(0, b) });
    }
    for (int s = 0; s < 4; ++s) {
        for (int e = 0; e < 2; ++e) {
            // Slots with Q 0 are skipped, so an edge adds at most four sections.
            if (uc.Edge_On(0, e) == -1 && uc.Section_Q(e, s) != 0)
                sweep.sections.push_back({ e == 0, uc.Edge_F(0, e), uc.Section_Q(e, s) });
        }
    }
    return sweep;
}

}
