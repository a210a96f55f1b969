#pragma once

// Undo and redo, one history for every container: each EditBegin / EditEnd
// bracket of the control becomes one step holding the selected band's and
// the edges' values before and after it, read and put back through the
// automation interface. Wheel notches and key presses on the same item
// within half a second merge into one step, where the container gives the
// time; a toolkit's undo stack (Qt's QUndoStack) is a view of it.

#include "framework/com/com_ptr.h"
#include "vandrel/Vandrel.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace vandrel::container {

// What an edit can change, as the automation interface reads it.
struct EditValues {
    vandrel::com::SHORT band = 0;
    float F = 0, Q = 0, dB = 0;
    vandrel::com::SHORT lowPass = 0, highPass = 0;
    // The whole band table, the count and the bypass, where the control
    // offers IEqualizerModel: what switching, retyping, adding and deleting
    // bands change.
    vandrel::com::SHORT bandCount = 0, bypass = 0;
    vandrel::ModelBand bands[vandrel::ModelEqualizer::Bands] {};

    friend bool operator==(const EditValues&, const EditValues&) = default;
};

// Reads them; false when a getter fails.
bool ReadEditValues(vandrel::_UserControl1&, EditValues&);
// Puts back the values of `target` that differ from `current`: the band's
// after selecting it (EQ_Index), the edges by their cutoffs. Where more
// than the selected band's F, Q and gain differs (a switch, a type, another
// band, the count, the bypass), the bands go back in one
// IEqualizerModel::SetEqualizer and the bypass by its property. The first
// failing status, after trying every put.
vandrel::com::HRESULT WriteEditValues(vandrel::_UserControl1&, const EditValues& target, const EditValues& current);

// The steps a history keeps, in this container and the Qt widget alike:
// past them the oldest goes, so that endless editing holds bounded memory.
inline constexpr size_t MaxEditSteps = 1000;

class EditHistory {
public:
    struct Step {
        EditValues before, after;
        // The bracket's Index and Kind (3 wheel, 4 key), and when it closed
        // (milliseconds of the container's clock; none, never merged).
        vandrel::com::SHORT index = 0, kind = 0;
        std::optional<int64_t> time;
    };

    static constexpr int64_t MergeWindow = 500;
    // The one merge rule: a wheel notch or key press on the same item as
    // the wheel or key step before, within MergeWindow of it, moving the
    // same thing (a band or an edge).
    static bool Merges(const Step& last, const Step& next);

    enum class Ended {
        Nothing,  // no step: nothing changed, or the bracket is still open
        Added,
        Merged  // into the last step
    };

    // A bracket opens: the values before it. A bracket inside an open one
    // belongs to it.
    void Begin(vandrel::_UserControl1&);
    // The bracket closes: a step when something changed; it clears what
    // could be redone and the oldest step past MaxEditSteps, and merges into
    // the last step only when nothing could be redone.
    Ended End(vandrel::_UserControl1&, vandrel::com::SHORT index = 0, vandrel::com::SHORT kind = 0,
        std::optional<int64_t> time = std::nullopt);

    bool CanUndo() const { return m_done > 0; }
    bool CanRedo() const { return m_done < m_steps.size(); }
    // Puts the values before (after) the last undone (done) step back; false
    // with nothing to undo (redo). A failing put is returned in `status`.
    bool Undo(vandrel::_UserControl1&, vandrel::com::HRESULT& status);
    bool Redo(vandrel::_UserControl1&, vandrel::com::HRESULT& status);

    void Clear();
    size_t Count() const { return m_steps.size(); }
    size_t Done() const { return m_done; }

private:
    std::deque<Step> m_steps;
    size_t m_done = 0;
    int m_depth = 0;
    bool m_readable = false;
    EditValues m_before;
};

}
