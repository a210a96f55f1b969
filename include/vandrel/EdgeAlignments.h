#pragma once

// Section Qs of the nine edge alignments: 12, 24 and 48 dB an octave, each as
// Butterworth, Bessel-type and Linkwitz-Riley. 0 marks an absent section. The
// curve and the audio filters both read this one table.

#include <array>

namespace vandrel {

constexpr int EdgeAlignmentCount = 9;
constexpr int EdgeAlignmentSections = 4;

constexpr std::array<std::array<float, EdgeAlignmentSections>, EdgeAlignmentCount> EdgeAlignmentQ { {
    { 0.707f, 0, 0, 0 },
    { 0.577f, 0, 0, 0 },
    { 0.5f, 0, 0, 0 },
    { 1.306f, 0.5412f, 0, 0 },
    { 0.577f, 0.577f, 0, 0 },
    { 0.707f, 0.707f, 0, 0 },
    { 2.536f, 0.9f, 0.601f, 0.51f },
    { 0.577f, 0.577f, 0.577f, 0.577f },
    { 0.5412f, 1.306f, 0.5412f, 1.306f },
} };

}
