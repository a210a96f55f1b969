#pragma once

// The control's saved settings: twelve property-bag entries that the
// container's WriteProperties and ReadProperties events carry.

#include "framework/property_bag.h"
#include "state/user_control.h"

namespace vandrel {

// Writes the twelve entries in their fixed order, each with its default.
// Changes nothing in the control.
void WriteProperties(const UserControl1&, framework::PropertyBag&);

// Reads the entries and lays the markers out again, then redraws grid and
// curve. Every entry is read before anything changes, so a bag whose entry
// cannot be read raises and leaves the control as it was. A band count
// outside 0..15 is taken as the nearest of them.
void ReadProperties(UserControl1&, framework::PropertyBag&);

}
