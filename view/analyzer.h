#pragma once

#include "state/user_control.h"

namespace vandrel {

// With ShowAnalyzer on, fills the area under the container's spectrum in
// AnalyzerColor: one vertical line a pixel column from the spectrum's level
// (held inside the canvas) down to the canvas's bottom, the level
// interpolated between the points. Drawn after the grid and before the
// curve, so it lies between them.
void DrawAnalyzer(UserControl1&);

}
