#pragma once

// What the wheel, the keyboard and the drags' brackets keep between input
// messages, beside the control's own state record.

#include "framework/numeric.h"

namespace vandrel {

// Kinds of an edit bracket, as EditBegin and EditEnd report them.
enum class EditKind : framework::Integer {
    BandDrag = 0,
    QDrag = 1,
    EdgeDrag = 2,
    Wheel = 3,
    Key = 4,
    // A double-click or a command of a band's menu (BandCommand).
    Command = 5
};

// An item the keyboard can focus: a band marker or an edge marker.
struct EditItem {
    enum class Kind {
        None,
        Band,
        Edge
    };
    Kind kind = Kind::None;
    framework::Integer index = 0;

    friend bool operator==(const EditItem&, const EditItem&) = default;
};

struct EditingState {
    // ShowReadout and KeepGrabOffset.
    framework::Flag showReadout = 0;
    framework::Flag keepGrabOffset = 0;

    bool hasFocus = false;
    EditItem focused;
    // The marker under the pointer, highlighted while ShowReadout is on.
    EditItem hovered;

    // Wheel units not yet a whole notch, and the item they were turned over.
    double wheelRemainder = 0;
    EditItem wheelItem;

    // The drag between its press and its release, with the values it
    // started from, so that Escape can put them back.
    struct Drag {
        bool active = false;
        EditKind kind = EditKind::BandDrag;
        framework::Integer index = 0;
        framework::Integer set = 0;
        framework::Single F = 0, Q = 0, dB = 0;
        // With KeepGrabOffset: the press point less the band's point, in
        // canvas twips, and the press point itself.
        double offsetX = 0, offsetY = 0, pressX = 0, pressY = 0;
        // Set for one move: the pointer is level with the press, so the
        // frequency or the gain is the one the drag started from.
        bool holdFrequency = false, holdGain = false;
    } drag;
};

}
