/*
 * Drives the login throttle with a time passed in by hand, so locks of up to 128 seconds are
 * checked without waiting. The first two tests feed failures into a bare Record, while the last
 * goes through the account map and its pruning. Each reads one `now` at the start and reuses it,
 * which makes the expected lock times exact.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "gate/CLoginThrottle.h"

using std::chrono::seconds;
using tolvsrv::CLoginThrottle;

// The lock after each failure: none for the free tries, then the base doubling up to the cap.
TEST(LoginThrottle, LocksGrowFromTheBaseAfterTheFreeTriesUpToTheCap) {
    // With a base of 2 s the third failure is the first to lock, for 2 s; the eighth gives 2 * 2^5
    // = 64 s, and from the ninth on it stays at 128 s.
    const struct {
        int failures;
        int lockedSeconds;
    } cases[] = {{1, 0}, {2, 0}, {3, 2}, {4, 4}, {5, 8}, {8, 64}, {9, 128}, {10, 128}, {30, 128}};
    for (const auto& k : cases) {
        CLoginThrottle t(seconds(2));
        CLoginThrottle::Record r;
        auto now = CLoginThrottle::Clock::now();
        for (int i = 0; i < k.failures; ++i)
            t.fail(r, now);
        EXPECT_EQ(r.lockedUntil > now ? r.lockedUntil - now : CLoginThrottle::Clock::duration(),
                  CLoginThrottle::Clock::duration(seconds(k.lockedSeconds)))
            << k.failures << " failures";
        EXPECT_EQ(t.locked(r, now), k.lockedSeconds > 0);
        // The end of the lock is exclusive: at exactly lockedUntil the account is open again.
        EXPECT_FALSE(t.locked(r, now + seconds(k.lockedSeconds)));
    }
}

TEST(LoginThrottle, AZeroBaseNeverLocks) {
    CLoginThrottle t(CLoginThrottle::Clock::duration::zero());
    CLoginThrottle::Record r;
    auto now = CLoginThrottle::Clock::now();
    for (int i = 0; i < 20; ++i)
        t.fail(r, now);
    EXPECT_FALSE(t.locked(r, now));
}

// Many accounts failing once do not make the map grow without end; a locked one is kept.
TEST(LoginThrottle, OldAndUnlockedAccountsArePrunedLockedOnesKept) {
    CLoginThrottle t(seconds(1));
    auto now = CLoginThrottle::Clock::now();
    for (int i = 0; i < CLoginThrottle::kFreeFailures; ++i)
        t.fail(t.account(1, now), now);
    ASSERT_TRUE(t.locked(*t.findAccount(1), now));
    // Each of these ids fails once, too few to lock, so they may be dropped.
    for (int64_t id = 2; id < 3 * static_cast<int64_t>(CLoginThrottle::kPruneAbove); ++id)
        t.fail(t.account(id, now), now);
    EXPECT_EQ(t.findAccount(CLoginThrottle::kPruneAbove / 2), nullptr) << "not pruned";
    ASSERT_NE(t.findAccount(1), nullptr);
    EXPECT_TRUE(t.locked(*t.findAccount(1), now));
    t.clearAccount(1);
    EXPECT_EQ(t.findAccount(1), nullptr);
}
