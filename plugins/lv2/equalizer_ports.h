#pragma once

// The equalizer that a set of control port values describes. Hosts may send
// any float (automation, hand-edited state): every value is brought into its
// port's range here, so the description always passes the filters' check.

#include "plugins/lv2/ports.h"

namespace vandrel::lv2 {

// values[i] is control port i's value.
dsp::EqualizerDescription DescribeEqualizer(const std::array<float, ControlPortCount>& values);

// The value brought into port i's range (integer ports rounded); NaN gives
// the default.
float PortValue(int index, float value);

}
