/*
 * Checks the frequency grid of StepFreq, which doubles every 24 steps and has 1000 Hz at step 144.
 * The figures have one decimal below 100 Hz and none above: 99.2, then 102.
 */
#include "response/sweep.h"

#include <gtest/gtest.h>

using namespace vandrel;

TEST(StepFreq, WorkedValues)
{
    const struct {
        Integer n;
        Single expected;
    } cases[] = {
        { 1, 16.1f },
        { 24, 31.2f },
        { 48, 62.5f },
        { 64, 99.2f },
        { 65, 102 },
        { 120, 500 },
        { 121, 515 },
        { 144, 1000 },
        { 145, 1029 },
        { 223, 9792 },
        { 224, 10079 },
        { 254, 23973 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepFreq(c.n), c.expected) << c.n;
}

TEST(StepFreq, RisesStrictly)
{
    for (Integer n = 2; n <= 254; ++n)
        EXPECT_LT(StepFreq(n - 1), StepFreq(n)) << n;
}
