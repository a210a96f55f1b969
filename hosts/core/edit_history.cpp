/*
 * Records edits as pairs of value snapshots and replays them. Begin reads the values when the
 * outermost bracket opens; End reads them again when it closes, ignores an empty change, and
 * merges or appends the step. Steps below m_done can be undone and those from m_done on redone, so
 * Undo and Redo move that index by one and have WriteEditValues bring the control to the step's
 * snapshot.
 */
#include "hosts/core/edit_history.h"

#include <algorithm>
#include <iterator>

namespace vandrel::container {

using namespace vandrel::com;

namespace {

// Whether `target` differs from `current` beyond what the selected band's
// puts restore.
bool BeyondSelectedBand(const EditValues& target, const EditValues& current)
{
    if (target.bandCount != current.bandCount)
        return true;
    for (int b = 0; b < ModelEqualizer::Bands; ++b) {
        const ModelBand& to = target.bands[b];
        const ModelBand& from = current.bands[b];
        // F, Q and gain of the selected band are left out because the plain puts cover them: a
        // gain moved on selected band 2 gives false, a type changed on band 5 gives true.
        if (b == target.band ? to.type != from.type || to.enabled != from.enabled : !(to == from))
            return true;
    }
    return false;
}

}

bool ReadEditValues(_UserControl1& control, EditValues& values)
{
    if (!(SUCCEEDED(control.get_EQ_Index(&values.band)) && SUCCEEDED(control.get_EQ_F(&values.F))
            && SUCCEEDED(control.get_EQ_Q(&values.Q)) && SUCCEEDED(control.get_EQ_dB(&values.dB))
            && SUCCEEDED(control.get_LP_F(&values.lowPass)) && SUCCEEDED(control.get_HP_F(&values.highPass))))
        return false;
    ComPtr<IEqualizerModel> typed;
    EqualizerModel model;
    if (SUCCEEDED(control.QueryInterface(IID_IEqualizerModel, typed.PutVoid())) && SUCCEEDED(typed->GetModel(&model))) {
        values.bandCount = model.equalizer.bandCount;
        values.bypass = model.equalizer.bypass;
        std::copy(std::begin(model.equalizer.bands), std::end(model.equalizer.bands), std::begin(values.bands));
    }
    return true;
}

HRESULT WriteEditValues(_UserControl1& control, const EditValues& target, const EditValues& current)
{
    HRESULT first = S_OK;
    auto put = [&](HRESULT status) {
        if (FAILED(status) && SUCCEEDED(first))
            first = status;
    };
    if (target.bypass != current.bypass) {
        ComPtr<_UserControl1Editing> editing;
        put(control.QueryInterface(IID__UserControl1Editing, editing.PutVoid()));
        if (editing)
            put(editing->put_Bypass(target.bypass));
    }
    // The model is read first so that the fields not replaced below go back as they were; if it
    // cannot be read, the single puts further down do what they can.
    ComPtr<IEqualizerModel> typed;
    EqualizerModel model;
    if (BeyondSelectedBand(target, current) && SUCCEEDED(control.QueryInterface(IID_IEqualizerModel, typed.PutVoid()))
        && SUCCEEDED(typed->GetModel(&model))) {
        model.equalizer.bandCount = target.bandCount;
        model.equalizer.selectedBand = target.band;
        std::copy(std::begin(target.bands), std::end(target.bands), std::begin(model.equalizer.bands));
        put(typed->SetEqualizer(&model.equalizer));
        if (target.lowPass != current.lowPass)
            put(control.put_LP_F(target.lowPass));
        if (target.highPass != current.highPass)
            put(control.put_HP_F(target.highPass));
        return first;
    }
    bool bandChanged = target.F != current.F || target.Q != current.Q || target.dB != current.dB;
    // The band puts act on the selected band, so the index goes first even when only F, Q or gain
    // differs.
    if (bandChanged || target.band != current.band)
        put(control.put_EQ_Index(target.band));
    if (bandChanged) {
        put(control.put_EQ_F(target.F));
        put(control.put_EQ_Q(target.Q));
        put(control.put_EQ_dB(target.dB));
    }
    if (target.lowPass != current.lowPass)
        put(control.put_LP_F(target.lowPass));
    if (target.highPass != current.highPass)
        put(control.put_HP_F(target.highPass));
    return first;
}

void EditHistory::Begin(_UserControl1& control)
{
    // Only the outermost bracket takes the snapshot; if that read fails, the matching End records
    // nothing.
    if (m_depth++ == 0)
        m_readable = ReadEditValues(control, m_before);
}

bool EditHistory::Merges(const Step& last, const Step& next)
{
    constexpr SHORT Wheel = 3, Key = 4;
    auto notch = [](SHORT kind) { return kind == Wheel || kind == Key; };
    // Notches at 1000, 1400 and 1900 ms all merge, as each is measured from the one before; a
    // third at 1901 would start a step of its own.
    if (!notch(last.kind) || !notch(next.kind) || next.index != last.index || !last.time || !next.time
        || *next.time - *last.time > MergeWindow)
        return false;
    auto edgeStep = [](const Step& step) { return step.after.lowPass != step.before.lowPass || step.after.highPass != step.before.highPass; };
    return edgeStep(last) == edgeStep(next);
}

EditHistory::Ended EditHistory::End(_UserControl1& control, SHORT index, SHORT kind, std::optional<int64_t> time)
{
    // An End with no open bracket is ignored, and an inner one only lowers the depth.
    if (m_depth == 0 || --m_depth > 0)
        return Ended::Nothing;
    EditValues after;
    if (!m_readable || !ReadEditValues(control, after))
        return Ended::Nothing;
    // Only the selection moved: nothing to undo.
    EditValues selectionOnly = m_before;
    selectionOnly.band = after.band;
    if (selectionOnly == after)
        return Ended::Nothing;
    const Step next { m_before, after, index, kind, time };
    if (m_done == m_steps.size() && !m_steps.empty() && Merges(m_steps.back(), next)) {
        // `before` stays as it was, so one undo takes back the whole merged run.
        m_steps.back().after = after;
        m_steps.back().time = time;
        return Ended::Merged;
    }
    // Undone steps are dropped here: with 5 steps and 2 undone, 3 remain, and the new one makes
    // m_done 4.
    m_steps.resize(m_done);
    m_steps.push_back(next);
    if (m_steps.size() > MaxEditSteps)
        m_steps.pop_front();
    m_done = m_steps.size();
    return Ended::Added;
}

bool EditHistory::Undo(_UserControl1& control, HRESULT& status)
{
    status = S_OK;
    if (!CanUndo())
        return false;
    const Step& step = m_steps[--m_done];
    EditValues current;
    // The write compares with what the control holds now; if that cannot be read, the step's own
    // outcome stands in. The index has already moved, so a step whose puts fail still counts as
    // undone.
    if (!ReadEditValues(control, current))
        current = step.after;
    status = WriteEditValues(control, step.before, current);
    return true;
}

bool EditHistory::Redo(_UserControl1& control, HRESULT& status)
{
    status = S_OK;
    if (!CanRedo())
        return false;
    const Step& step = m_steps[m_done++];
    EditValues current;
    if (!ReadEditValues(control, current))
        current = step.before;
    status = WriteEditValues(control, step.after, current);
    return true;
}

void EditHistory::Clear()
{
    m_steps.clear();
    m_done = 0;
    // An End still due from an open bracket then finds depth 0 and records nothing.
    m_depth = 0;
}

}
