// The one merge rule of the edit history, which every container's undo
// follows.

#include "hosts/core/edit_history.h"

#include <gtest/gtest.h>

using vandrel::container::EditHistory;
using Step = EditHistory::Step;

namespace {

// Builds history steps by hand and asks EditHistory::Merges whether the second may join the first.
// Band and Edge differ only in the field of `after` they fill, F or lowPass, so two steps can
// share an index and still belong to different items. The time is optional because a step may come
// without a clock reading.
Step Band(short kind, short index, std::optional<int64_t> time)
{
    Step step;
    step.after.F = 2;
    step.index = index;
    step.kind = kind;
    step.time = time;
    return step;
}

Step Edge(short kind, short index, std::optional<int64_t> time)
{
    Step step;
    step.after.lowPass = 200;
    step.index = index;
    step.kind = kind;
    step.time = time;
    return step;
}

}

TEST(EditHistory, MergesWheelAndKeyStepsOnOneItemWithinHalfASecond)
{
    constexpr short Drag = 0, Wheel = 3, Key = 4, Command = 5;
    // The window includes its end: steps at 0 and MergeWindow merge, one unit later they do not.
    // Wheel and Key merge with each other as well as with themselves, while a Drag or Command on
    // either side keeps the steps apart, as does a missing time.
    const struct {
        const char* name;
        Step last, next;
        bool merges;
    } cases[] = {
        { "two notches", Band(Wheel, 2, 1000), Band(Wheel, 2, 1300), true },
        { "a notch then a key", Band(Wheel, 2, 1000), Band(Key, 2, 1500), true },
        { "at the window's end", Band(Key, 2, 0), Band(Key, 2, EditHistory::MergeWindow), true },
        { "past the window", Band(Key, 2, 0), Band(Key, 2, EditHistory::MergeWindow + 1), false },
        { "another item", Band(Wheel, 2, 1000), Band(Wheel, 3, 1100), false },
        { "a drag before", Band(Drag, 2, 1000), Band(Wheel, 2, 1100), false },
        { "a drag after", Band(Wheel, 2, 1000), Band(Drag, 2, 1100), false },
        { "a band, then an edge", Band(Key, 0, 1000), Edge(Key, 0, 1100), false },
        { "two edge steps", Edge(Key, 1, 1000), Edge(Wheel, 1, 1100), true },
        { "no clock", Band(Wheel, 2, std::nullopt), Band(Wheel, 2, std::nullopt), false },
        { "a band command after a key", Band(Key, 2, 1000), Band(Command, 2, 1100), false },
        { "a key after a band command", Band(Command, 2, 1000), Band(Key, 2, 1100), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditHistory::Merges(c.last, c.next), c.merges) << c.name;
}
