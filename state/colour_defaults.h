#pragma once

// Which foreground colour properties still hold their defaults: not put
// since the control was created, and not stored in the last property bag
// it read. Their elements are drawn to keep contrast with the canvas (or,
// for the axis labels, the control's background) whatever the container's
// palette makes of it; a colour the host set, through a put or a bag that
// stores it, is drawn as set.

namespace vandrel {

struct ColourDefaults {
    bool markers = true;     // Number_BackColor: band and edge markers, Q marks
    bool curve = true;       // Curve_BackColor
    bool axisLabels = true;  // dBF_BackColor
};

}
