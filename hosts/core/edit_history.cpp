#include "hosts/core/edit_history.h"

namespace vandrel::container {

using namespace vandrel::com;

bool ReadEditValues(_UserControl1& control, EditValues& values)
{
    return SUCCEEDED(control.get_EQ_Index(&values.band)) && SUCCEEDED(control.get_EQ_F(&values.F))
        && SUCCEEDED(control.get_EQ_Q(&values.Q)) && SUCCEEDED(control.get_EQ_dB(&values.dB))
        && SUCCEEDED(control.get_LP_F(&values.lowPass)) && SUCCEEDED(control.get_HP_F(&values.highPass));
}

HRESULT WriteEditValues(_UserControl1& control, const EditValues& target, const EditValues& current)
{
    HRESULT first = S_OK;
    auto put = [&](HRESULT status) {
        if (FAILED(status) && SUCCEEDED(first))
            first = status;
    };
    bool bandChanged = target.F != current.F || target.Q != current.Q || target.dB != current.dB;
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
    if (m_depth++ == 0)
        m_readable = ReadEditValues(control, m_before);
}

bool EditHistory::Merges(const Step& last, const Step& next)
{
    constexpr SHORT Wheel = 3;
    if (last.kind < Wheel || next.kind < Wheel || next.index != last.index || !last.time || !next.time
        || *next.time - *last.time > MergeWindow)
        return false;
    auto edgeStep = [](const Step& step) { return step.after.lowPass != step.before.lowPass || step.after.highPass != step.before.highPass; };
    return edgeStep(last) == edgeStep(next);
}

EditHistory::Ended EditHistory::End(_UserControl1& control, SHORT index, SHORT kind, std::optional<int64_t> time)
{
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
        m_steps.back().after = after;
        m_steps.back().time = time;
        return Ended::Merged;
    }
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
    m_depth = 0;
}

}
