#pragma once

// The equalizer's facts, once, in plain C++: band types and their names,
// the ranges of frequency, Q, gain and cutoff, the band and edge counts, the
// unit of the control's coordinates and the edges' slope codes. The control,
// the containers and the member lists read them from here.

#include "vandrel/EdgeAlignments.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vandrel::model {

// Band types: X(Name, Code, Key, Text, Label). Key names the type in preset
// files, Text in the read-out and the accessible values, Label in editors.
// The curve reads any code other than 0 and 1 as a low shelf.
#define VANDREL_BAND_TYPES(X) \
    X(Peaking, 0, "peaking", "peak", "Peaking") \
    X(HighShelf, 1, "highShelf", "high shelf", "High shelf") \
    X(LowShelf, 2, "lowShelf", "low shelf", "Low shelf")

enum class BandType : int16_t {
#define VANDREL_BAND_TYPE_ENUM(Name, Code, ...) Name = Code,
    VANDREL_BAND_TYPES(VANDREL_BAND_TYPE_ENUM)
#undef VANDREL_BAND_TYPE_ENUM
};

inline constexpr int BandTypeCount = 0
#define VANDREL_BAND_TYPE_COUNT(...) +1
    VANDREL_BAND_TYPES(VANDREL_BAND_TYPE_COUNT)
#undef VANDREL_BAND_TYPE_COUNT
    ;

struct BandTypeNames {
    std::string_view key, text, label;
};

// Indexed by code.
inline constexpr BandTypeNames BandTypeName[] = {
#define VANDREL_BAND_TYPE_NAMES(Name, Code, Key, Text, Label) { Key, Text, Label },
    VANDREL_BAND_TYPES(VANDREL_BAND_TYPE_NAMES)
#undef VANDREL_BAND_TYPE_NAMES
};

// The names of a code, or nothing for a code outside the types.
constexpr const BandTypeNames* NamesOfBandType(int code)
{
    return code >= 0 && code < BandTypeCount ? &BandTypeName[code] : nullptr;
}

// "Peaking|High shelf|Low shelf": the labels as an editor's choices.
constexpr size_t BandTypeChoicesSize()
{
    size_t size = 0;
    for (const BandTypeNames& names : BandTypeName)
        size += names.label.size() + 1;
    return size;
}

inline constexpr std::array<char, BandTypeChoicesSize()> BandTypeChoices = [] {
    std::array<char, BandTypeChoicesSize()> text {};
    size_t end = 0;
    for (const BandTypeNames& names : BandTypeName) {
        if (end > 0)
            text[end++] = '|';
        for (char c : names.label)
            text[end++] = c;
    }
    return text;
}();

// The type a band of that code sounds like, as the curve reads codes.
constexpr BandType CurveBandType(int code)
{
    return code == 0 ? BandType::Peaking : code == 1 ? BandType::HighShelf
                                                     : BandType::LowShelf;
}

// The bands a container may use (markers 1 .. 15), and the edges: 0 the
// low-pass filter, 1 the high-pass filter.
inline constexpr int MaxBands = 15;
inline constexpr int EdgeCount = 2;
inline constexpr int LowPass = 0;
inline constexpr int HighPass = 1;

// The commands of a band's menu, as BandCommand takes them; a type is
// TypeBandCommand + its code.
enum BandCommandCode : int16_t {
    NoBandCommand = 0,
    ToggleBandCommand = 1,
    ResetGainBandCommand = 2,
    DeleteBandCommand = 3,
    TypeBandCommand = 4
};
inline constexpr int BandCommandCount = TypeBandCommand + BandTypeCount;
// The Q of a band added by a double-click on the graph: a broad bell.
inline constexpr double AddedBandQ = 1;

// The graph: frequencies 20 Hz .. 20 kHz (where drags and keys keep bands
// and cutoffs), gains from +20 dB at the top to -30 dB at the bottom.
inline constexpr double MinimumFrequency = 20;
inline constexpr double MaximumFrequency = 20000;
inline constexpr double GraphTopdB = 20;
inline constexpr double GraphBottomdB = -30;
// The Q an editor offers.
inline constexpr double MinimumQ = 0.1;
inline constexpr double MaximumQ = 20;
// The drag gain limits dB_Max and dB_Min are kept within these.
inline constexpr int DragGainFloor = -24;
inline constexpr int DragGainCeiling = 18;
// What a preset file may hold: a band's gain either way, and a cutoff or
// drag limit as the automation interface takes it (16 bits, above 0).
inline constexpr double PresetGainLimit = 30;
inline constexpr int MinimumCutoff = 1;
inline constexpr int MaximumCutoff = 32767;

// Coordinates of the control are twips; a pixel at scale 1 is 15 twips.
inline constexpr double TwipsPerPixel = 15;

// The edges' slope codes (Edge_Type): a family and a slope each, and the
// section Qs of vandrel/EdgeAlignments.h with the same index.
enum class SlopeFamily : int16_t {
    Butterworth,
    Bessel,
    LinkwitzRiley
};

inline constexpr std::string_view SlopeFamilyNames[] = { "Butterworth", "Bessel", "Linkwitz-Riley" };

constexpr std::string_view NameOf(SlopeFamily family)
{
    return SlopeFamilyNames[static_cast<size_t>(family)];
}

struct SlopeCode {
    SlopeFamily family;
    int16_t dBPerOctave;
};

inline constexpr SlopeCode SlopeCodes[EdgeAlignmentCount] = {
    { SlopeFamily::Butterworth, 12 },
    { SlopeFamily::Bessel, 12 },
    { SlopeFamily::LinkwitzRiley, 12 },
    { SlopeFamily::Butterworth, 24 },
    { SlopeFamily::Bessel, 24 },
    { SlopeFamily::LinkwitzRiley, 24 },
    { SlopeFamily::Butterworth, 48 },
    { SlopeFamily::Bessel, 48 },
    { SlopeFamily::LinkwitzRiley, 48 },
};

constexpr bool IsSlopeCode(int code)
{
    return code >= 0 && code < EdgeAlignmentCount;
}

// HLP_Type serves both edges: 1 is code 0 (12 dB Butterworth), any other
// value code 3 (24 dB Butterworth); it reads 1 for code 0, 2 for any other.
inline constexpr int16_t HLPType12dB = 1;
inline constexpr int16_t HLPType24dB = 2;

constexpr int16_t SlopeCodeOfHLPType(int16_t value)
{
    return value == HLPType12dB ? 0 : 3;
}

constexpr int16_t HLPTypeOfSlopeCode(int16_t code)
{
    return code == 0 ? HLPType12dB : HLPType24dB;
}

}
