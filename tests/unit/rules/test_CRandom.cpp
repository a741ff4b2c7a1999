/*
 * Checks that the random source repeats for equal seeds, has a fixed first value, keeps range
 * within its inclusive bounds and serves scripted values before the stream.
 */
#include <gtest/gtest.h>

#include <set>

#include "rules/CRandom.h"

using rules::CRandom;

TEST(CRandom, SameSeedSameValuesAndStreamsDiffer) {
    CRandom a(CRandom::derive(42, 1, 1)), b(CRandom::derive(42, 1, 1));
    CRandom c(CRandom::derive(42, 1, 2)), d(CRandom::derive(42, 2, 1));
    bool cDiffers = false, dDiffers = false;
    for (int i = 0; i < 32; ++i) {
        uint64_t v = a.next();
        EXPECT_EQ(v, b.next());
        // Two streams may agree on a single value, so one difference in 32 draws is enough.
        cDiffers |= v != c.next();
        dDiffers |= v != d.next();
    }
    EXPECT_TRUE(cDiffers);
    EXPECT_TRUE(dDiffers);
}

TEST(CRandom, FixedByItsDefinition) {
    // splitmix64 from state 0: the first value is fixed on every library.
    CRandom r(0);
    EXPECT_EQ(r.next(), 0xE220A8397B1DCDAFULL);
}

TEST(CRandom, RangeStaysInsideAndReachesBothEnds) {
    CRandom r(5);
    std::set<int> seen;
    for (int i = 0; i < 600; ++i) {
        int v = r.range(1, 6);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 6);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(r.range(3, 3), 3);
    // With the bounds reversed, the first one is returned.
    EXPECT_EQ(r.range(4, 2), 4);
}

TEST(CRandom, ScriptedValuesComeFirstAndOutOfRangeOnesAreDropped) {
    CRandom scripted(9), plain(9);
    // The bounds are known only when range is called, so the 9 is skipped there and the 4 behind
    // it is returned.
    scripted.script(9);  // out of 1..6: dropped
    scripted.script(4);
    EXPECT_EQ(scripted.range(1, 6), 4);
    EXPECT_FALSE(scripted.hasScript());
    // The script took nothing from the stream.
    EXPECT_EQ(scripted.range(1, 6), plain.range(1, 6));
}
