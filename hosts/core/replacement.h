#pragma once

// A load replaces the working control with a new one that read the file,
// the same way in every container: the new control is sized as the working
// one before it loads, and afterwards takes over what the file does not
// hold (the analyzer's switch, colour and spectrum, the read-out and grab
// settings); the working control is swapped out only once all of it worked.

#include "hosts/core/connection.h"
#include "hosts/core/failure.h"

#include <functional>
#include <optional>
#include <span>

namespace vandrel::container {

// What the control does not hand back but a new control should show: the
// spectrum the container gave the working one.
struct CarriedSpectrum {
    std::span<const double> frequencies, levels;
};

using ControlLoad = std::function<std::optional<ControlError>(ControlConnection& fresh)>;

// `fresh` is embedded already. Sizes it as `working` (where there is a
// working control), runs `load` on it, carries the settings over, and then
// swaps it in: `fresh` then holds the old control. On a failure nothing is
// swapped and the error names the step.
std::optional<ControlError> ReplaceControl(ControlConnection& working, ControlConnection& fresh, const ControlLoad& load,
    CarriedSpectrum spectrum = {});

}
