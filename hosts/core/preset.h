#pragma once

// A preset: everything an equalizer user keeps, as one versioned JSON file.
// The control's property bag plus what the bag does not hold: every band's
// frequency, Q, gain and type, both cutoffs with their drag limits, and the
// selected band.
//
//   {
//     "format": "vandrel-preset",
//     "version": 1,
//     "properties": { "EQ_Number": 5, "LP_Enable": -1, ... },
//     "bands": [ { "frequency": 100, "q": 1.5, "gain": -3, "type": "peaking" }, ... ],
//       (a band that is off adds "on": false; without it a band is on)
//     "lowPass": { "frequency": 10000, "minimum": 20, "maximum": 20000 },
//     "highPass": { "frequency": 100, "minimum": 20, "maximum": 20000 },
//     "selectedBand": 0
//   }
//
// Types are "peaking", "highShelf" and "lowShelf"; the bypass travels in
// "properties" as "Bypass". Every entry but "format"
// and "version" may be left out; what is left out keeps the new control's
// value. A file without "version" is a settings file (settings_file.h),
// its entries the property bag. Reading checks the whole file before a
// control sees any of it, and names the entry at fault.

#include "framework/com/result.h"
#include "hosts/core/equalizer.h"
#include "hosts/core/failure.h"
#include "hosts/core/settings_file.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::container {

inline constexpr int PresetVersion = 1;

struct PresetEdge {
    vandrel::com::SHORT F = 0, minimum = 0, maximum = 0;
    friend bool operator==(const PresetEdge&, const PresetEdge&) = default;
};

struct Preset {
    SettingsEntries properties;
    // Bands 0 .. bands.size() - 1.
    std::vector<BandValues> bands;
    // Low-pass, high-pass.
    std::optional<PresetEdge> edges[EdgeSlots];
    std::optional<vandrel::com::SHORT> selectedBand;
};

// `origin` starts every message, as in ParseSettings.
vandrel::com::Result<Preset> ParsePreset(std::string_view text, const std::string& origin);
// The path is the origin; the size limit and NUL check of ReadSettingsFile.
vandrel::com::Result<Preset> ReadPresetFile(const std::filesystem::path&);
vandrel::com::Result<std::string> FormatPreset(const Preset&);

// Everything the control holds, bag and equalizer.
vandrel::com::Result<Preset> CapturePreset(vandrel::com::IPersistPropertyBag&, vandrel::com::IEmbeddedControl&);

// Loads the bag, then writes the edges, the bands and the selection in one
// IEqualizerModel::SetEqualizer (one redraw, the Q marks at the selected
// band); what the preset leaves out keeps the control's values. Meant for a
// new control that replaces the working one only once this succeeded.
std::optional<ControlError> ApplyPreset(vandrel::com::IPersistPropertyBag&, vandrel::IEqualizerModel&, const Preset&);

// The preset's edges, bands and selection over `equalizer`, as the control
// takes them: the selection at most the band count.
vandrel::ModelEqualizer PresetEqualizer(const Preset&, vandrel::ModelEqualizer equalizer);

}
