// The equalizer read from a control's typed model.

#include "hosts/core/equalizer_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>

using namespace vandrel;

namespace {

// A model as the control reports it.
EqualizerModel State()
{
    EqualizerModel state;
    ModelEqualizer& e = state.equalizer;
    e.bandCount = 3;
    // Each row is frequency, Q, gain and type code. The tests expect code 0 to read as peaking and
    // 7 as a low shelf.
    e.bands[0] = { 100, 0.7f, 3, 2 };
    e.bands[1] = { 1000, 2, -6.5f, 0 };
    e.bands[2] = { 8000, 0.5f, 2, 7 };
    // The fourth value switches the edge, -1 for on and 0 for off, and the last is its slope code.
    e.edges[0] = { 10000, 20, 20000, -1, 6 };
    e.edges[1] = { 100, 20, 20000, 0, 0 };
    const float loaded[2][4] = { { 2.536f, 0.9f, 0.601f, 0.51f }, { 0.707f, 0, 0, 0 } };
    // Copies both rows as one run of eight floats, which needs sectionQ to hold four floats per
    // edge; otherwise the second edge's 0.707 would land in the wrong place.
    std::copy(&loaded[0][0], &loaded[0][0] + 8, &state.sectionQ[0][0]);
    return state;
}

}

TEST(EqualizerState, ReadsTheSelectedSetAsTheCurveDoes)
{
    auto description = container::EqualizerFromModel(State());
    ASSERT_TRUE(description) << description.Error();
    EXPECT_EQ(description->bandCount, 3);
    EXPECT_EQ(description->bands[1].frequency, 1000);
    // The gain passes from float to double, and -6.5 has an exact binary form, so plain equality
    // holds.
    EXPECT_EQ(description->bands[1].gainDb, -6.5);
    EXPECT_EQ(description->bands[1].type, dsp::BandType::Peaking);
    EXPECT_EQ(description->bands[2].type, dsp::BandType::LowShelf) << "any other code is a low shelf";
    EXPECT_TRUE(description->edges[0].enabled);
    EXPECT_EQ(description->edges[0].slopeCode, 6);
    EXPECT_FALSE(description->edges[1].enabled);
    EXPECT_EQ(dsp::CheckDescription(description.Value(), 48000), std::nullopt);
}

TEST(EqualizerState, AnUnknownSlopeCodeTakesTheLoadedSections)
{
    EqualizerModel state = State();
    // The reader cannot use 12, so it goes by the section values loaded for this edge. Those
    // belong to code 6, which is what comes out.
    state.equalizer.edges[0].slopeCode = 12;
    auto description = container::EqualizerFromModel(state);
    ASSERT_TRUE(description) << description.Error();
    EXPECT_EQ(description->edges[0].slopeCode, 6);

    // With an unknown code and section values that match no slope either, nothing is left to read
    // the slope from, and the whole reading fails.
    const float unknown[4] = { 1, 2, 3, 4 };
    std::copy(unknown, unknown + 4, state.sectionQ[0]);
    EXPECT_FALSE(container::EqualizerFromModel(state));
}

// A typed model has no missing rows; a bad value is named by the check.
TEST(EqualizerState, BadValuesAreNamed)
{
    EqualizerModel state = State();
    // Reading still succeeds with a NaN; it is CheckDescription that reports it, naming the band
    // by its zero-based index.
    state.equalizer.bands[1].F = std::numeric_limits<float>::quiet_NaN();
    auto description = container::EqualizerFromModel(state);
    ASSERT_TRUE(description);
    auto error = dsp::CheckDescription(description.Value(), 48000);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("band 1 frequency nan"), std::string::npos) << *error;
}
