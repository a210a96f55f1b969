/*
 * Holds the factory presets as constant tables of port index and value pairs and hands them out as
 * one span. A table lists just the ports its preset changes; the bundle generator fills in the
 * port defaults first and lays these pairs over them. Indices come from EdgePort and BandPort, so
 * they follow the port layout.
 */
#include "plugins/lv2/presets.h"

#include <array>

namespace vandrel::lv2 {

namespace {

// These codes are written as port values, so they must agree with the order of the choice names in
// the port table.
constexpr int Peaking = 0, HighShelf = 1, LowShelf = 2;
constexpr int LinkwitzRiley24 = 5, Butterworth24 = 3;

constexpr std::pair<int, float> Flat[] = {
    { ActiveBands, 0 },
};

// Edge 1 is the high-pass. Its On port, for example, is 3 + 1 * 3 + 0 = 6.
constexpr std::pair<int, float> LowCut[] = {
    { ActiveBands, 0 },
    { EdgePort(1, EdgeField::On), 1 },
    { EdgePort(1, EdgeField::Cutoff), 80 },
    { EdgePort(1, EdgeField::Slope), LinkwitzRiley24 },
};

// The bands' On ports are not listed and so keep their defaults; ActiveBands is 3 to cover bands 0
// to 2.
constexpr std::pair<int, float> VocalPresence[] = {
    { ActiveBands, 3 },
    { EdgePort(1, EdgeField::On), 1 },
    { EdgePort(1, EdgeField::Cutoff), 90 },
    { EdgePort(1, EdgeField::Slope), Butterworth24 },
    { BandPort(0, BandField::Frequency), 250 },
    { BandPort(0, BandField::Q), 1.2f },
    { BandPort(0, BandField::Gain), -2.5f },
    { BandPort(0, BandField::Type), Peaking },
    { BandPort(1, BandField::Frequency), 3000 },
    { BandPort(1, BandField::Q), 1.0f },
    { BandPort(1, BandField::Gain), 3 },
    { BandPort(1, BandField::Type), Peaking },
    { BandPort(2, BandField::Frequency), 10000 },
    { BandPort(2, BandField::Q), 0.7f },
    { BandPort(2, BandField::Gain), 2 },
    { BandPort(2, BandField::Type), HighShelf },
};

constexpr std::pair<int, float> Loudness[] = {
    { ActiveBands, 2 },
    { BandPort(0, BandField::Frequency), 100 },
    { BandPort(0, BandField::Q), 0.7f },
    { BandPort(0, BandField::Gain), 6 },
    { BandPort(0, BandField::Type), LowShelf },
    { BandPort(1, BandField::Frequency), 8000 },
    { BandPort(1, BandField::Q), 0.7f },
    { BandPort(1, BandField::Gain), 4 },
    { BandPort(1, BandField::Type), HighShelf },
};

// The low-pass at 3400 Hz and the high-pass at 300 Hz together pass the range between them.
constexpr std::pair<int, float> Telephone[] = {
    { ActiveBands, 1 },
    { EdgePort(0, EdgeField::On), 1 },
    { EdgePort(0, EdgeField::Cutoff), 3400 },
    { EdgePort(0, EdgeField::Slope), LinkwitzRiley24 },
    { EdgePort(1, EdgeField::On), 1 },
    { EdgePort(1, EdgeField::Cutoff), 300 },
    { EdgePort(1, EdgeField::Slope), LinkwitzRiley24 },
    { BandPort(0, BandField::Frequency), 1500 },
    { BandPort(0, BandField::Q), 1.4f },
    { BandPort(0, BandField::Gain), 4 },
    { BandPort(0, BandField::Type), Peaking },
};

// The symbols go into URIs unescaped, so keep to characters a URI allows.
constexpr std::array<FactoryPreset, 5> Presets { {
    { "flat", "Flat", Flat },
    { "low-cut", "Low cut 80 Hz", LowCut },
    { "vocal-presence", "Vocal presence", VocalPresence },
    { "loudness", "Loudness", Loudness },
    { "telephone", "Telephone", Telephone },
} };

}

std::span<const FactoryPreset> FactoryPresets()
{
    return Presets;
}

}
