#pragma once

// The control's side of IEqualizerModel: the typed model a container reads
// in one call, and a whole equalizer stored with one redraw.

#include "state/user_control.h"
#include "vandrel/Vandrel.h"

namespace vandrel {

// Fills `model` from the tables of the set in use; allocates nothing. False
// when Set_Index names no set.
bool ReadModel(const UserControl1&, EqualizerModel& model);

// Whether every value of `equalizer` may be stored: IEqualizerModel says
// which are refused; a value the control holds already is always taken.
bool IsStorableEqualizer(const UserControl1&, const ModelEqualizer& equalizer);

// Stores a checked equalizer, places the markers and redraws once, then
// notifies the persisted properties that changed. A run-time error of the
// redraw puts every value back, redraws again and propagates.
void StoreEqualizer(UserControl1&, const ModelEqualizer& equalizer);

}
