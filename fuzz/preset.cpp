// A preset as `preset load` and the Qt widget read it: the text, checked
// whole, then applied to a new control.
//
// Invariants: a preset that reads writes back as a text that reads as the
// same bands, edges and selection; a failure to apply it is one of the
// control's errors; a control that took it saves a preset that is a fixed
// point (it applies to another new control, which saves the same text); no
// NaN reaches geometry.

#include "fuzz/control_checks.h"
#include "fuzz/support.h"

#include "hosts/core/preset.h"

#include <string>
#include <string_view>

namespace {

using namespace vandrel;
using fuzz::Check;

bool SameEqualizer(const container::Preset& a, const container::Preset& b)
{
    return a.bands == b.bands && a.edges[0] == b.edges[0] && a.edges[1] == b.edges[1] && a.selectedBand == b.selectedBand;
}

// The preset a new control saves after taking `preset`, as text; nothing
// when it does not take it.
std::optional<std::string> ApplyAndSave(const container::Preset& preset, std::string_view what)
{
    com::ComPtr<UserControl1Object> control = fuzz::NewControl();
    if (auto error = container::ApplyPreset(*control, *control, preset)) {
        fuzz::CheckControlError(*error, what);
        fuzz::CheckGeometry(control->Control());
        return std::nullopt;
    }
    fuzz::CheckGeometry(control->Control());
    auto saved = container::CapturePreset(*control, *control);
    Check(static_cast<bool>(saved), std::string(what) + ": the control does not save a preset");
    auto text = container::FormatPreset(saved.Value());
    Check(static_cast<bool>(text), std::string(what) + ": the saved preset cannot be written: " + (text ? std::string() : text.Error()));
    return text.Value();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto preset = container::ParsePreset(text, "preset");
    if (!preset)
        return 0;

    if (auto written = container::FormatPreset(preset.Value())) {
        auto reread = container::ParsePreset(written.Value(), "written");
        Check(static_cast<bool>(reread), "a preset written back does not read");
        Check(SameEqualizer(reread.Value(), preset.Value()), "a preset written back reads as another equalizer");
    }

    auto saved = ApplyAndSave(preset.Value(), "the preset");
    if (!saved)
        return 0;
    auto again = container::ParsePreset(*saved, "the saved preset");
    Check(static_cast<bool>(again), "the saved preset does not read");
    auto savedAgain = ApplyAndSave(again.Value(), "the saved preset");
    Check(savedAgain && *savedAgain == *saved, "the saved preset does not save back as it is");
    return 0;
}
