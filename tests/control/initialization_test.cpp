/*
 * Pins down the state that Initialize leaves in a new UserControl1: first the band and edge
 * parameters, then the markers and their colours, then the errors raised by indexed access. Each
 * test builds and initializes its own control, so loading an extra element in one cannot affect
 * another.
 */
#include "control/initialization.h"
#include "state/user_control.h"

#include <gtest/gtest.h>

using namespace vandrel;

TEST(Initialization, StateAfterCreation)
{
    UserControl1 uc;
    Initialize(uc);
    EXPECT_EQ(uc.Band_Count, 6);
    EXPECT_EQ(uc.Sel_Band, 0);
    // Flags are numbers here: -1 stands for on and 0 for off.
    EXPECT_EQ(uc.Draw_Enble, -1);
    EXPECT_EQ(uc.Markers_Dirty, 0);
    EXPECT_EQ(uc.Left_Margin, 100);
    EXPECT_EQ(uc.Drag_dB_Max, 12);
    EXPECT_EQ(uc.Drag_dB_Min, -24);
    // Colours keep red in the low byte, so 0x0000FF is pure red.
    EXPECT_EQ(uc.Curve_BackColor, 0x0000FFu);
    EXPECT_EQ(uc.Net_BackColor, 0x969696u);
    EXPECT_EQ(uc.Number_BackColor, 0xFFFFFFu);

    for (int set = 0; set < ParameterSets; ++set) {
        for (int band = 0; band < Bands; ++band) {
            // Counted from 1: band 0 starts at 100 and band 5 at 600, the same in each set.
            EXPECT_EQ(uc.Band_F(set, band), (band + 1) * 100);
            EXPECT_EQ(uc.Band_Q(set, band), 10);
            EXPECT_EQ(uc.Band_dB(set, band), 0);
            EXPECT_EQ(uc.Band_Type(set, band), 0);
        }
        EXPECT_EQ(uc.Edge_F(set, 0), 10000);
        EXPECT_EQ(uc.Edge_F(set, 1), 100);
        // Only set 0 is given edge limits, 20 and 20000; in the other sets they stay 0.
        Single limit = set == 0 ? 20 : 0;
        EXPECT_EQ(uc.Edge_Min(set, 0), limit);
        EXPECT_EQ(uc.Edge_Max(set, 1), set == 0 ? 20000 : 0);
    }
}

TEST(Initialization, MarkersAndTheirDesignColours)
{
    UserControl1 uc;
    Initialize(uc);
    EXPECT_EQ(uc.LabelPEQ.Count(), 15);
    // The valid indexes are 0 to 14, so 15 is the first one that must raise.
    EXPECT_THROW(uc.LabelPEQ(15), vandrel::framework::RuntimeError);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(uc.LabelPEQ(i).Caption(), std::to_string(i + 1));
        EXPECT_FALSE(uc.LabelPEQ(i).Visible());
        EXPECT_EQ(uc.LabelPEQ(i).ForeColor(), 0xFFFFFFu);
        // Captions 1 to 9 have one digit and are 120 wide; 10 to 15 have two and need 240.
        EXPECT_EQ(uc.LabelPEQ(i).Width(), i < 9 ? 120 : 240);
    }
    EXPECT_FALSE(uc.LabelHLP(0).Visible());
    EXPECT_FALSE(uc.LabelHLP(1).Visible());
    EXPECT_EQ(uc.LabelHLP(1).ForeColor(), 0x8000000Eu);
    EXPECT_EQ(uc.Shape2(0).BorderColor(), 0x0000FFu);
    EXPECT_EQ(uc.Shape2(1).BorderColor(), 0xFF00FFu);
    EXPECT_TRUE(uc.Shape2(0).Visible()) << "the Q marks stand around band 0's hidden marker";
    EXPECT_EQ(uc.Image2(1).Height(), 135);
}

TEST(Initialization, ControlArrayErrors)
{
    UserControl1 uc;
    Initialize(uc);
    try {
        // Initialize has already created element 3, so loading it again must raise instead of
        // replacing it.
        uc.LabelPEQ.Load(3);
        FAIL();
    } catch (const vandrel::framework::RuntimeError& error) {
        EXPECT_EQ(error.number(), vandrel::framework::ErrorNumber::ObjectAlreadyLoaded);
    }
    try {
        uc.Shape2(2);
        FAIL();
    } catch (const vandrel::framework::RuntimeError& error) {
        EXPECT_EQ(error.number(), vandrel::framework::ErrorNumber::ControlArrayElementMissing);
    }
    // An index past either end raises instead of reaching memory outside the array.
    EXPECT_THROW(uc.Band_F(16, 0), vandrel::framework::RuntimeError);
    EXPECT_THROW(uc.Band_F(0, -1), vandrel::framework::RuntimeError);

    // A loaded element is a hidden copy of element 0 on top of the z-order.
    uc.Image2.Load(5);
    EXPECT_FALSE(uc.Image2(5).Visible());
    EXPECT_EQ(uc.Image2(5).Left(), uc.Image2(0).Left());
    EXPECT_EQ(uc.Picture1.Children().back(), &uc.Image2(5));
}
