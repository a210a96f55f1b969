/*
 * Moves the equalizer between the control's tables and the plain structures a container exchanges,
 * for the parameter set that Set_Index selects. A write is meant to pass IsStorableEqualizer
 * first, because StoreEqualizer itself checks only the set index. Storing takes the old values
 * through ReadModel, writes the new ones, then places the markers and redraws. If that throws, the
 * old values go back the same way, and change notifications follow only a redraw that succeeded.
 */
#include "control/model.h"

#include "view/curve.h"
#include "view/plotting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vandrel {

namespace {

// An element's position is relative to its canvas, so the canvas's own offset is added: a canvas
// at 100 with an element at 40 gives 140. Visibility is reported as 1 or 0, not as minus one.
ModelRect RectOf(const framework::Control& canvas, const framework::Control& element)
{
    return { canvas.Left() + element.Left(), canvas.Top() + element.Top(), element.Width(), element.Height(),
        element.Visible() ? 1 : 0 };
}

// UTF-8 into UTF-16 in place, cut at whole characters before the capacity;
// a malformed byte becomes U+FFFD.
template<size_t Capacity>
void CopyText(const std::string& text, char16_t (&out)[Capacity])
{
    size_t end = 0;
    for (size_t i = 0; i < text.size();) {
        // The high bits of the lead byte give the length of the sequence. A stray continuation
        // byte or an impossible lead gives 0 and falls through to the replacement character.
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2
            : (lead >> 4) == 0xE                                   ? 3
            : (lead >> 3) == 0x1E                                  ? 4
                                                                   : 0;
        // These stand unless a whole sequence proves valid. A bad sequence then uses up one byte
        // only, and decoding resumes at the very next one.
        char32_t code = 0xFFFD;
        size_t used = 1;
        if (length == 1) {
            code = lead;
        } else if (length > 1 && i + length <= text.size()) {
            // The mask keeps the payload bits of the lead byte, and each continuation byte adds
            // six more. For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
            char32_t value = lead & (0x7F >> length);
            bool valid = true;
            for (size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                valid = valid && (next >> 6) == 0x2;
                value = (value << 6) | (next & 0x3F);
            }
            // Surrogate codes and values past the last code point have no valid UTF-8 form.
            if (valid && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
                code = value;
                used = length;
            }
        }
        const size_t units = code > 0xFFFF ? 2 : 1;
        // Leaves room for the terminator and never splits a pair: with a capacity of 4 and 2 units
        // written, one more unit fits but a pair does not.
        if (end + units >= Capacity)
            break;
        if (units == 2) {
            // A surrogate pair carries the code less 0x10000 in two halves of ten bits: 0x1F600
            // leaves 0xF600, which gives D83D and DE00.
            out[end++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out[end++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out[end++] = static_cast<char16_t>(code);
        }
        i += used;
    }
    out[end] = 0;
}

bool Positive(float value)
{
    return std::isfinite(value) && value > 0;
}

bool Cutoff(float value)
{
    return std::isfinite(value) && value >= model::MinimumCutoff && value <= model::MaximumCutoff;
}

// What a whole write may change, to put back when its redraw fails.
struct Stored {
    Integer bandCount, selectedBand;
    ModelBand bands[model::MaxBands];
    ModelEdge edges[model::EdgeCount];
    Flag bypass;
};

// Assigns the tables of the set in use and nothing more: no marker moves, nothing is drawn and
// nobody is notified. Both the new values and the rollback go through here.
void Write(UserControl1& uc, const Stored& values)
{
    const Integer set = uc.Set_Index;
    uc.Band_Count = values.bandCount;
    uc.Sel_Band = values.selectedBand;
    for (int b = 0; b < model::MaxBands; ++b) {
        uc.Band_F(set, b) = values.bands[b].F;
        uc.Band_Q(set, b) = values.bands[b].Q;
        uc.Band_dB(set, b) = values.bands[b].dB;
        uc.Band_Type(set, b) = values.bands[b].type;
        // The table keeps the opposite sense: an enabled value of 0 is stored as off. ReadModel
        // turns it back.
        uc.Band_Off(set, b) = values.bands[b].enabled == 0 ? framework::True : framework::False;
    }
    uc.Bypass = values.bypass;
    for (int e = 0; e < model::EdgeCount; ++e) {
        uc.Edge_F(set, e) = values.edges[e].F;
        uc.Edge_Min(set, e) = values.edges[e].minimum;
        uc.Edge_Max(set, e) = values.edges[e].maximum;
        uc.Edge_On(set, e) = values.edges[e].on;
        uc.Edge_Type(set, e) = values.edges[e].slopeCode;
    }
}

// Markers where the values put them, and the one redraw a property put
// makes: the selected band's marker and the Q marks move with it.
void Show(UserControl1& uc)
{
    ShowBandMarkers(uc);
    DimSwitchedOffMarkers(uc);
    for (Integer e = 0; e < model::EdgeCount; ++e) {
        uc.LabelHLP(e).SetVisible(uc.Edge_On(uc.Set_Index, e) != 0);
        PlaceEdgeMarker(uc, e);
    }
    uc.Markers_Dirty = -1;
    // With drawing switched off the values and markers still change, but the curve is left as it
    // was.
    if (uc.Draw_Enble == -1)
        DrawCurve(uc, uc.Sel_Band);
}

}

// Fails before it touches the model, so a false result leaves the caller's structure as it was.
bool ReadModel(const UserControl1& uc, EqualizerModel& model)
{
    const ControlState& s = uc;
    if (s.Set_Index < 0 || s.Set_Index >= ParameterSets)
        return false;
    // The loops below run over the public structure's sizes and index the control's tables with
    // them, so those sizes must fit.
    static_assert(ModelEqualizer::Bands <= Bands && ModelEqualizer::Edges == Edges && EdgeAlignmentSections == SectionsPerEdge);
    ModelEqualizer& equalizer = model.equalizer;
    equalizer.bandCount = s.Band_Count;
    equalizer.selectedBand = s.Sel_Band;
    for (int b = 0; b < ModelEqualizer::Bands; ++b) {
        equalizer.bands[b] = { s.Band_F(s.Set_Index, b), s.Band_Q(s.Set_Index, b), s.Band_dB(s.Set_Index, b), s.Band_Type(s.Set_Index, b),
            s.Band_Off(s.Set_Index, b) != 0 ? com::SHORT(0) : com::SHORT(-1) };
        // A label that is not loaded must not be indexed; it yields an empty rectangle instead.
        model.bandMarkers[b] = uc.LabelPEQ.Exists(b) ? RectOf(uc.Picture1, uc.LabelPEQ(b)) : ModelRect {};
    }
    for (int e = 0; e < ModelEqualizer::Edges; ++e) {
        equalizer.edges[e] = { s.Edge_F(s.Set_Index, e), s.Edge_Min(s.Set_Index, e), s.Edge_Max(s.Set_Index, e),
            s.Edge_On(s.Set_Index, e), s.Edge_Type(s.Set_Index, e) };
        for (int k = 0; k < SectionsPerEdge; ++k)
            model.sectionQ[e][k] = s.Section_Q(e, k);
        model.edgeMarkers[e] = uc.LabelHLP.Exists(e) ? RectOf(uc.Picture1, uc.LabelHLP(e)) : ModelRect {};
    }
    const EditItem& focused = uc.Editing.focused;
    // Focus on an item of another kind than band or edge is reported as None, though the index is
    // still passed on.
    model.focus = focused.kind == EditItem::Kind::Band ? EqualizerModel::Focus::Band
        : focused.kind == EditItem::Kind::Edge         ? EqualizerModel::Focus::Edge
                                                       : EqualizerModel::Focus::None;
    equalizer.bypass = s.Bypass;
    model.focusIndex = focused.index;
    model.hasFocus = uc.Editing.hasFocus ? 1 : 0;
    model.readout = RectOf(uc.Picture1, uc.Readout);
    CopyText(uc.Readout.Caption(), model.readoutText);
    return true;
}

// Also false when Set_Index names no set, since there are then no held values to compare with.
bool IsStorableEqualizer(const UserControl1& uc, const ModelEqualizer& equalizer)
{
    EqualizerModel held;
    if (!ReadModel(uc, held))
        return false;
    if (equalizer.bandCount < 0 || equalizer.bandCount > model::MaxBands)
        return false;
    // The selection may lie one past the bands in use, but not past the table: a count of 6 allows
    // 0 to 6, a full count ends at the last band.
    if (equalizer.selectedBand < 0 || equalizer.selectedBand > std::min<int>(equalizer.bandCount, model::MaxBands - 1))
        return false;
    // A value the control already holds stays acceptable, whatever it is: a
    // container writes back what it read.
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // Held values are compared by their bytes, so a NaN the control already holds matches itself,
    // which a floating-point comparison would deny.
    for (int b = 0; b < ModelEqualizer::Bands; ++b) {
        const ModelBand& band = equalizer.bands[b];
        const ModelBand& was = held.equalizer.bands[b];
        if (!(same(band.F, was.F) || Positive(band.F)) || !(same(band.Q, was.Q) || Positive(band.Q))
            || !(same(band.dB, was.dB) || std::isfinite(band.dB)) || !(band.type == was.type || model::NamesOfBandType(band.type))
            || !(band.enabled == 0 || band.enabled == -1))
            return false;
    }
    if (!(equalizer.bypass == 0 || equalizer.bypass == -1))
        return false;
    for (int e = 0; e < ModelEqualizer::Edges; ++e) {
        const ModelEdge& edge = equalizer.edges[e];
        const ModelEdge& was = held.equalizer.edges[e];
        if (!(same(edge.F, was.F) || Cutoff(edge.F)) || !(same(edge.minimum, was.minimum) || Cutoff(edge.minimum))
            || !(same(edge.maximum, was.maximum) || Cutoff(edge.maximum)) || !(edge.on == was.on || edge.on == 0 || edge.on == -1)
            || !(edge.slopeCode == was.slopeCode || model::IsSlopeCode(edge.slopeCode)))
            return false;
    }
    return true;
}

void StoreEqualizer(UserControl1& uc, const ModelEqualizer& equalizer)
{
    if (uc.Set_Index < 0 || uc.Set_Index >= ParameterSets)
        framework::Raise(framework::ErrorNumber::SubscriptOutOfRange);
    EqualizerModel before;
    // The result can be ignored: the one way ReadModel fails is the set index, checked just above.
    ReadModel(uc, before);
    Stored old { uc.Band_Count, uc.Sel_Band, {}, {}, uc.Bypass };
    Stored fresh { equalizer.bandCount, equalizer.selectedBand, {}, {}, equalizer.bypass };
    std::memcpy(old.bands, before.equalizer.bands, sizeof old.bands);
    std::memcpy(old.edges, before.equalizer.edges, sizeof old.edges);
    std::memcpy(fresh.bands, equalizer.bands, sizeof fresh.bands);
    std::memcpy(fresh.edges, equalizer.edges, sizeof fresh.edges);

    Write(uc, fresh);
    try {
        Show(uc);
    } catch (...) {
        // The second attempt has its own handler, so an error in it ends there and the rethrow
        // below still carries the first one.
        Write(uc, old);
        try {
            Show(uc);
        } catch (...) {
            // The first error is the one to report.
        }
        throw;
    }
    // Reached only when the redraw held, so a store that was rolled back announces nothing. Just
    // these four properties are compared; a changed band value or selection raises no notification
    // here.
    if (old.bandCount != fresh.bandCount)
        uc.PropertyChanged("EQ_Number");
    if (old.edges[model::LowPass].on != fresh.edges[model::LowPass].on)
        uc.PropertyChanged("LP_Enable");
    if (old.edges[model::HighPass].on != fresh.edges[model::HighPass].on)
        uc.PropertyChanged("HP_Enable");
    if (old.bypass != fresh.bypass)
        uc.PropertyChanged("Bypass");
}

}
