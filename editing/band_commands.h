#pragma once

// The gestures on the graph and the commands of a band's menu: a
// double-click adds a band where it lands or resets a marker's gain, a
// right press or the menu key asks the container for the band's menu, and
// each command of that menu is one edit between EditBegin and EditEnd.

#include "framework/controls.h"
#include "state/user_control.h"

namespace vandrel {

// A code of model::BandCommandCode on the selected band, as one edit of
// kind Command. A code outside them raises the invalid-property-value error
// before anything changes; with no band in use nothing happens.
void RunBandCommand(UserControl1&, Integer code);

// A band added at a point of the canvas (twips): the next free one, at the
// frequency and gain there (kept within the graph and the drag gain limits)
// with model::AddedBandQ, peaking and on, then selected and focused.
// Nothing when all 15 are in use.
void AddBandAt(UserControl1&, Single canvasX, Single canvasY);

// The band's gain back to 0 dB (within the drag gain limits), as one edit.
void ResetBandGain(UserControl1&, Integer band);

// Raises ContextMenu for the band at the point, in control twips. It
// selects nothing, as a right press never did: the container selects the
// band (EQ_Index) when it runs a command of the menu.
void RequestBandMenu(UserControl1&, Integer band, Single x, Single y);

// The canvas's own mouse events: only a double-click, which adds a band.
void CanvasMouse(UserControl1&, framework::MouseAction, Integer index, Integer button, Integer shift, Single x, Single y);

}
