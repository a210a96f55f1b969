#pragma once

#include "state/user_control.h"

namespace vandrel {

// The control's Initialize event: wires the drags to the markers, sets the
// defaults of every table, loads the band markers and draws grid and curve.
void Initialize(UserControl1&);

}
