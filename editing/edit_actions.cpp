#include "editing/edit_actions.h"

#include "editing/band_drag.h"
#include "editing/drag_common.h"
#include "editing/edge_drag.h"
#include "editing/edit_steps.h"
#include "editing/inverse_mappings.h"
#include "editing/q_drag.h"
#include "view/curve.h"
#include "view/geometry.h"
#include "view/plotting.h"
#include "view/readout.h"

#include <cmath>
#include <vector>

namespace vandrel {

using framework::Key;
using framework::MouseAction;

// Selects the band as a host's EQ_Index put does: its marker and the Q
// marks move at the next redraw.
void SelectBand(UserControl1& uc, Integer band)
{
    uc.Sel_Band = band > uc.Band_Count ? uc.Band_Count : band;
    uc.Markers_Dirty = -1;
}

void StoreBandQ(UserControl1& uc, Integer band, int32_t notches, bool fine)
{
    SelectBand(uc, band);
    Single& Q = uc.Band_Q(uc.Set_Index, uc.Sel_Band);
    Q = SteppedQ(Q, notches, fine);
    ReportSelectedBandQ(uc);
}

// Stores a band's frequency and gain and reports them as a band drag's move
// does: PEQOUT with copies of the index and the gain, then the redraw.
void StoreBandPoint(UserControl1& uc, Integer band, Single f, Single g)
{
    Single& F = uc.Band_F(uc.Set_Index, band);
    F = f;
    uc.Band_dB(uc.Set_Index, band) = g;
    Integer reportedIndex = band;
    Single reportedGain = g;
    RaisePEQOUT(uc, reportedIndex, F, uc.Band_Q(uc.Set_Index, band), reportedGain, uc.Band_Type(uc.Set_Index, band));
    uc.Markers_Dirty = -1;
    Integer redrawn = band;
    DrawCurve(uc, redrawn);
}

// Stores a cutoff and reports it as an edge drag's move does: HLPOUT with
// copies, then the redraw.
void StoreCutoff(UserControl1& uc, Integer edge, Single cutoff)
{
    uc.Edge_F(uc.Set_Index, edge) = cutoff;
    Integer reportedIndex = edge;
    Single reportedCutoff = cutoff;
    RaiseHLPOUT(uc, reportedIndex, reportedCutoff);
    DrawCurve(uc, uc.Sel_Band);
    PlaceEdgeMarker(uc, edge);
}

void StepCutoff(UserControl1& uc, Integer edge, int32_t notches, bool fine)
{
    Single f = uc.Edge_F(uc.Set_Index, edge);
    StoreCutoff(uc, edge, SteppedCutoff(f, notches, fine, uc.Edge_Min(uc.Set_Index, edge), uc.Edge_Max(uc.Set_Index, edge)));
}

}
