#pragma once

// The hover read-out: its texts, and the box placed near the pointer inside
// the canvas.

#include "state/user_control.h"

#include <string>

namespace vandrel {

// "1.00 kHz" from 1 kHz up, "523 Hz" below.
std::string FrequencyText(Single F);
// "3  1.00 kHz  +6.0 dB  Q 2.00  peak" for band index 2.
std::string BandReadoutText(Integer band, Single F, Single dB, Single Q, Integer type);
// "H  100 Hz".
std::string EdgeReadoutText(Integer edge, Single F);
// "1.00 kHz  +3.2 dB".
std::string CurveReadoutText(Single F, Single dB);

// Shows the read-out with that text near the canvas point (x, y), kept
// inside the canvas.
void ShowReadoutAt(UserControl1&, const std::string& text, Single x, Single y);
void HideReadout(UserControl1&);

// While ShowReadout is on: the values of the band or edge being edited (by
// a drag, the wheel or a key), beside its point on the graph and inside the
// canvas, so the read-out follows the edit as it happens. Values the graph
// cannot place hide it.
void ShowEditReadout(UserControl1&, const EditItem& item);

}
