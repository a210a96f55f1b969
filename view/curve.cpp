#include "view/curve.h"

#include "response/edge_alignments.h"
#include "response/section_responses.h"
#include "response/sweep.h"
#include "view/analyzer.h"
#include "view/plotting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace vandrel {

using vandrel::framework::ToSingle;

namespace {

// A band's parameters for one sweep. The tables cannot change while the
// sweep runs, so they are read once; a fault in the amplitude factor is kept
// and raised where the sweep would have met it.
struct SweepBand {
    Single F, Q, A;
    Integer type;
    std::optional<framework::ErrorNumber> amplitudeFault;
};

// The bands in use as a sweep reads them; returns how many.
int ReadSweepBands(const UserControl1& uc, std::array<SweepBand, Bands>& bands)
{
    // Band_Count is at most 16 here: a larger one failed on Snap_Pending.
    const int bandCount = uc.Band_Count > 0 ? std::min<int>(uc.Band_Count, Bands) : 0;
    for (int b = 0; b < bandCount; ++b) {
        SweepBand& sweepBand = bands[static_cast<size_t>(b)];
        sweepBand.F = uc.Band_F(uc.Set_Index, b);
        sweepBand.Q = uc.Band_Q(uc.Set_Index, b);
        sweepBand.type = uc.Band_Type(uc.Set_Index, b);
        sweepBand.amplitudeFault.reset();
        try {
            sweepBand.A = ToSingle(std::pow(10.0, uc.Band_dB(uc.Set_Index, b) / 40.0));
        } catch (const framework::RuntimeError& error) {
            sweepBand.amplitudeFault = error.number();
        }
    }
    return bandCount;
}

// The bands' responses at F summed in band order, in 32-bit steps.
Single BandsResponse(Single F, const std::array<SweepBand, Bands>& bands, int bandCount)
{
    Single total = 0;
    for (int b = 0; b < bandCount; ++b) {
        const SweepBand& sweepBand = bands[static_cast<size_t>(b)];
        if (sweepBand.amplitudeFault) [[unlikely]]
            framework::Raise(*sweepBand.amplitudeFault);
        total = ToSingle(static_cast<double>(total) + BandResponse(F, sweepBand.F, sweepBand.Q, sweepBand.A, sweepBand.type));
    }
    return total;
}

}

void DrawCurve(UserControl1& uc, Integer& band)
{
    framework::Vector<bool, Bands> Snap_Pending;

    uc.DoEvents();

    uc.Picture1.SetPicture(uc.Image1.GetPicture());
    DrawAnalyzer(uc);
    uc.Last_X = -1.0f;
    uc.Last_Y = -1.0f;
    for (int b = 0; b <= uc.Band_Count - 1; ++b)
        Snap_Pending(b) = true;

    std::array<SweepBand, Bands> bands;
    const int bandCount = ReadSweepBands(uc, bands);

    uc.SweepRecord().count = 0;
    const auto& stepFrequencies = StepFrequencies();
    bool sectionsLoaded = false;
    ActiveEdgeSections sections;
    for (int n = 1; n <= SweepSteps; ++n) {
        Single F = stepFrequencies[static_cast<size_t>(n)];

        for (int b = 0; b < bandCount; ++b) {
            if (F > bands[static_cast<size_t>(b)].F && Snap_Pending(b)) {
                F = bands[static_cast<size_t>(b)].F;
                Snap_Pending(b) = false;
                --n;
                break;
            }
        }

        Single total = BandsResponse(F, bands, bandCount);

        // The edge tables cannot change during the sweep either; loading the
        // sections at the first point leaves Section_Q as every later point
        // would, and the edge response can use them as read then.
        if (!sectionsLoaded) {
            LoadSectionQ(uc, 0, uc.Edge_Type(uc.Set_Index, 0));
            LoadSectionQ(uc, 1, uc.Edge_Type(uc.Set_Index, 1));
            sections = ReadActiveSections(uc);
            sectionsLoaded = true;
        }
        total = ToSingle(static_cast<double>(total) + EdgeResponse(sections, F));

        PlotPoint(uc, F, total);
    }
    uc.SweepCompleted();

    MarkerStep(uc, band);
    PlaceFocusRing(uc);
    PlaceHighlights(uc);
}

Single ResponseAt(const UserControl1& uc, Single F)
{
    std::array<SweepBand, Bands> bands;
    const int bandCount = ReadSweepBands(uc, bands);
    Single total = BandsResponse(F, bands, bandCount);
    return ToSingle(static_cast<double>(total) + EdgeResponse(ReadActiveSections(uc), F));
}

}
