/*
 * Checks the two pass edges end to end: LoadSectionQ writes the section Qs of an alignment code
 * into a ControlState, and EdgeResponse turns them, with the edge's cutoff and switch, into
 * decibels. Edge 0 is the low pass and edge 1 the high pass, each with its own cutoff, switch and
 * Qs. The cases cover worked figures, switch values, codes outside the table and input that
 * raises.
 */
#include "response/edge_alignments.h"

#include <gtest/gtest.h>

using namespace vandrel;

namespace {

ControlState LowPassAt1000(Integer code)
{
    ControlState s;
    s.Edge_F(0, 0) = 1000;
    s.Edge_On(0, 0) = -1;
    s.Edge_F(0, 1) = 1000;
    LoadSectionQ(s, 0, code);
    return s;
}

}

TEST(EdgeAlignments, LowPassTableAtOneKilohertz)
{
    // At the cutoff a section's gain equals its Q, so code 0, with one section of Q 0.707, gives
    // 20 log10(0.707) = -3.012 dB there.
    const struct {
        Integer code;
        double at500, at1000, at2000;
    } rows[] = {
        { 0, -0.264, -3.012, -12.305 },
        { 1, -1.184, -4.776, -13.225 },
        { 2, -1.938, -6.021, -13.979 },
        { 3, -0.018, -3.014, -24.100 },
        { 4, -2.368, -9.553, -26.450 },
        { 5, -0.528, -6.023, -24.610 },
        { 6, -0.006, -3.103, -48.171 },
        { 7, -4.736, -19.106, -52.901 },
        { 8, -0.035, -6.028, -48.200 },
    };
    for (const auto& row : rows) {
        ControlState s = LowPassAt1000(row.code);
        EXPECT_NEAR(EdgeResponse(s, 500), row.at500, 0.0005) << row.code;
        EXPECT_NEAR(EdgeResponse(s, 1000), row.at1000, 0.0005) << row.code;
        EXPECT_NEAR(EdgeResponse(s, 2000), row.at2000, 0.0005) << row.code;

        // The high-pass edge mirrors the low-pass one about its cutoff.
        s.Edge_On(0, 0) = 0;
        s.Edge_On(0, 1) = -1;
        LoadSectionQ(s, 1, row.code);
        EXPECT_NEAR(EdgeResponse(s, 2000), row.at500, 0.0005) << row.code;
        EXPECT_NEAR(EdgeResponse(s, 500), row.at2000, 0.0005) << row.code;
    }
}

TEST(EdgeAlignments, OnlyMinusOneSwitchesAnEdgeOn)
{
    for (Flag on : { 0, 1, 2, -2 }) {
        // Switched on, code 6 would give -48.171 dB at 2000 Hz, so an exact 0 shows that the edge
        // adds nothing.
        ControlState s = LowPassAt1000(6);
        s.Edge_On(0, 0) = on;
        EXPECT_EQ(EdgeResponse(s, 2000), 0) << on;
    }
}

TEST(EdgeAlignments, CodesOutsideTheTableKeepTheLastSections)
{
    ControlState s;
    s.Edge_F(0, 0) = 1000;
    s.Edge_On(0, 0) = -1;
    LoadSectionQ(s, 0, 9);
    EXPECT_EQ(EdgeResponse(s, 2000), 0) << "never loaded: no sections";

    LoadSectionQ(s, 0, 3);
    Single fourthOrder = EdgeResponse(s, 2000);
    for (Integer code : { 9, -1, 32767 }) {
        LoadSectionQ(s, 0, code);
        EXPECT_EQ(EdgeResponse(s, 2000), fourthOrder) << code;
    }
    // The refused codes have not added a third section to the two of code 3.
    EXPECT_EQ(s.Section_Q(0, 2), 0);
}

TEST(EdgeAlignments, SectionQsAreTheNearestFloats)
{
    ControlState s;
    LoadSectionQ(s, 1, 6);
    EXPECT_EQ(s.Section_Q(1, 0), 2.536f);
    EXPECT_EQ(s.Section_Q(1, 3), 0.51f);
    LoadSectionQ(s, 1, 0);
    EXPECT_EQ(s.Section_Q(1, 0), 0.707f);
    // Code 0 has a single section, so the slots filled by code 6 must be zeroed, or the edge would
    // keep stale sections.
    EXPECT_EQ(s.Section_Q(1, 1), 0);
}

TEST(EdgeAlignments, BadEdgeIndexAndZeroCutoffRaise)
{
    ControlState s;
    EXPECT_THROW(LoadSectionQ(s, 2, 0), vandrel::framework::RuntimeError);
    EXPECT_THROW(LoadSectionQ(s, -1, 0), vandrel::framework::RuntimeError);
    s = LowPassAt1000(0);
    s.Edge_F(0, 0) = 0;
    EXPECT_THROW(EdgeResponse(s, 1000), vandrel::framework::RuntimeError);
}
