#include "view/curve.h"

#include "response/edge_alignments.h"
#include "response/section_responses.h"
#include "response/sweep.h"
#include "response/sweep_memo.h"
#include "view/analyzer.h"
#include "view/plotting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>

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
    // A band that is off, and every band while bypassed, is left out.
    const int bandCount = uc.Band_Count > 0 && uc.Bypass == 0 ? std::min<int>(uc.Band_Count, Bands) : 0;
    int used = 0;
    for (int b = 0; b < bandCount; ++b) {
        if (uc.Band_Off(uc.Set_Index, b) != 0)
            continue;
        SweepBand& sweepBand = bands[static_cast<size_t>(used++)];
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
    return used;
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

// The sweep that evaluates every section at every point as it goes; a
// fault raises at the point and section where it occurs.
void FullSweep(UserControl1& uc, const std::array<SweepBand, Bands>& bands, int bandCount,
    framework::Vector<bool, Bands>& Snap_Pending)
{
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
}

// The same sweep from the memo: the points in the same order, each the sum
// of the same section values in the same order with the same 32-bit
// rounding, so every segment and point is the full sweep's. Only the
// sections whose parameters changed and the new band centres are computed.
// False, with nothing drawn, when a formula raised: the full sweep then
// raises it where it belongs.
bool SweepFromMemo(UserControl1& uc, const std::array<SweepBand, Bands>& bands, int bandCount)
{
    std::array<SweepSection, Bands> bandSections;
    for (int b = 0; b < bandCount; ++b) {
        const SweepBand& sweepBand = bands[static_cast<size_t>(b)];
        if (sweepBand.amplitudeFault)
            return false;
        bandSections[static_cast<size_t>(b)] = { SweepSection::Kind::Band, sweepBand.F, sweepBand.Q, sweepBand.A, sweepBand.type };
    }

    // Where the full sweep inserts the band centres: the point index into a
    // section's memo values, steps first, centres after them.
    const auto& stepFrequencies = StepFrequencies();
    std::array<Single, UserControl1::MaxCurvePoints> frequencies;
    std::array<uint16_t, UserControl1::MaxCurvePoints> slots;
    std::array<Single, Bands> centres;
    std::array<bool, Bands> pending;
    pending.fill(true);
    size_t pointCount = 0;
    size_t centreCount = 0;
    for (int n = 1; n <= SweepSteps; ++n) {
        Single F = stepFrequencies[static_cast<size_t>(n)];
        uint16_t slot = static_cast<uint16_t>(n - 1);
        for (int b = 0; b < bandCount; ++b) {
            if (F > bands[static_cast<size_t>(b)].F && pending[static_cast<size_t>(b)]) {
                F = bands[static_cast<size_t>(b)].F;
                pending[static_cast<size_t>(b)] = false;
                centres[centreCount] = F;
                slot = static_cast<uint16_t>(SweepSteps + centreCount);
                ++centreCount;
                --n;
                break;
            }
        }
        frequencies[pointCount] = F;
        slots[pointCount] = slot;
        ++pointCount;
    }

    std::array<SweepSection, SweepMemo::Slots - Bands> edgeSections;
    size_t edgeCount = 0;
    try {
        ActiveEdgeSections sections = ActiveSectionsOnceLoaded(uc);
        for (size_t i = 0; i < sections.count; ++i) {
            const auto& section = sections.sections[i];
            edgeSections[i] = { section.lowPass ? SweepSection::Kind::LowPass : SweepSection::Kind::HighPass, section.fc, section.Q, 0, 0 };
        }
        edgeCount = sections.count;
    } catch (const framework::RuntimeError&) {
        return false;
    }
    if (!RefreshMemo(uc.Memo, std::span(bandSections.data(), static_cast<size_t>(bandCount)),
            std::span(edgeSections.data(), edgeCount), std::span(centres.data(), centreCount)))
        return false;

    const auto& memoSections = uc.Memo.sections;
    for (size_t i = 0; i < pointCount; ++i) {
        const size_t slot = slots[i];
        Single total = 0;
        for (int b = 0; b < bandCount; ++b)
            total = ToSingle(static_cast<double>(total) + memoSections[static_cast<size_t>(b)].values[slot]);
        if (i == 0) {
            LoadSectionQ(uc, 0, uc.Edge_Type(uc.Set_Index, 0));
            LoadSectionQ(uc, 1, uc.Edge_Type(uc.Set_Index, 1));
        }
        Single edges = 0;
        for (size_t e = 0; e < edgeCount; ++e)
            edges = ToSingle(static_cast<double>(edges) + memoSections[Bands + e].values[slot]);
        total = ToSingle(static_cast<double>(total) + edges);
        PlotPoint(uc, frequencies[i], total);
    }
    return true;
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
    if (!(uc.Memo.enabled && SweepFromMemo(uc, bands, bandCount)))
        FullSweep(uc, bands, bandCount, Snap_Pending);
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
