/*
 * Checks the wording of the readout texts for bands, edges and the curve, and then the placing of
 * the readout box. ShowReadoutAt must keep the box within the canvas without covering the pointer,
 * and HideReadout must take it away.
 */
#include "view/readout.h"

#include "control/initialization.h"
#include "view/grid.h"

#include <gtest/gtest.h>

using namespace vandrel;

TEST(Readout, Texts)
{
    // The band index counts from 0 but is shown from 1. From 1000 Hz on, the frequency is given in
    // kHz with two decimals.
    EXPECT_EQ(BandReadoutText(2, 1000, 6, 2, 0), "3  1.00 kHz  +6.0 dB  Q 2.00  peak");
    // -3.25 is exact in binary, and the tie goes to the even digit, giving -3.2.
    EXPECT_EQ(BandReadoutText(0, 523.4f, -3.25f, 0.4f, 2), "1  523 Hz  -3.2 dB  Q 0.40  low shelf");
    EXPECT_EQ(BandReadoutText(14, 12500, 0, 20, 1), "15  12.50 kHz  +0.0 dB  Q 20.00  high shelf");
    EXPECT_EQ(EdgeReadoutText(1, 100), "H  100 Hz");
    EXPECT_EQ(EdgeReadoutText(0, 10000), "L  10.00 kHz");
    EXPECT_EQ(CurveReadoutText(1000, 3.2f), "1.00 kHz  +3.2 dB");
    EXPECT_EQ(FrequencyText(NAN), "? Hz");
}

TEST(Readout, StaysInsideTheCanvas)
{
    UserControl1 uc;
    Initialize(uc);
    uc.UserControl.SetSize(UserControl1::DesignWidth, UserControl1::DesignHeight);
    Resize(uc);
    // A reference, so the checks see the box as each call leaves it.
    const framework::Label& box = uc.Readout;
    struct Case {
        const char* name;
        Single x, y;
    };
    const Case cases[] = {
        { "top left", 0, 0 },
        { "bottom right", uc.Picture1.Width() - 1, uc.Picture1.Height() - 1 },
        { "middle", 3000, 1500 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowReadoutAt(uc, "1.00 kHz  +3.2 dB", c.x, c.y);
        EXPECT_TRUE(box.Visible());
        EXPECT_GE(box.Left(), 0);
        EXPECT_GE(box.Top(), 0);
        EXPECT_LE(box.Left() + box.Width(), uc.Picture1.Width());
        EXPECT_LE(box.Top() + box.Height(), uc.Picture1.Height());
        // The right and bottom edges do not count as covered, so the box may end exactly at the
        // pointer.
        bool coversPointer = c.x >= box.Left() && c.x < box.Left() + box.Width() && c.y >= box.Top() && c.y < box.Top() + box.Height();
        EXPECT_FALSE(coversPointer);
    }
    HideReadout(uc);
    EXPECT_FALSE(box.Visible());
}
