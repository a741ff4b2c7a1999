/*
 * Checks CMyAnimation kind by kind, stepping a headless scene in frames of a 60th of a second and
 * reading back picture, position, opacity and parent. play() creates an effect, puts it in the
 * scene and starts it; tests that add an extra action do these steps by hand, because actions go
 * in before start(). Kinds differ in how they end: some remove themselves, some loop, some stay on
 * their last picture. Expected names and delays come from rows(), and framesUntilGone() puts a
 * bound on the moment of removal.
 */
#include <cmath>
#include <string>
#include <vector>

#include "EffectsFixture.h"
#include "engine/Actions.h"
#include "engine/Log.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

using engine::Node;
using engine::RefPtr;

namespace {

// One expected animation: the kind number, the names of its first and last picture, the number of
// pictures and the seconds each one is shown. The length is frames x delay, so row 13 lasts 26 x
// 0.08 = 2.08 s.
struct Row {
    int id;
    const char* first;
    const char* last;
    std::size_t frames;
    float delay;
};

// The whole animation table as the effect atlases must give it.
const std::vector<Row>& rows() {
    // Of the twelve ownership rows, 5, 6, 7, 9, 10 and 11 are not listed;
    // OwnershipRowsRunOverOwnersThenSizes covers their first pictures by formula. The table is
    // static because rowOf() hands out references into it.
    static const std::vector<Row> table = {
        {1, "on_seat0_house_1x1.0001.png", "on_seat0_house_1x1.0019.png", 19, 0.06f},
        {2, "on_seat0_house_2x2.0001.png", "on_seat0_house_2x2.0019.png", 19, 0.06f},
        {3, "on_seat0_house_3x3.0001.png", "on_seat0_house_3x3.0019.png", 19, 0.06f},
        {4, "on_seat1_house_1x1.0001.png", "on_seat1_house_1x1.0019.png", 19, 0.06f},
        {8, "on_seat2_house_2x2.0001.png", "on_seat2_house_2x2.0019.png", 19, 0.06f},
        {12, "on_seat3_house_3x3.0001.png", "on_seat3_house_3x3.0019.png", 19, 0.06f},
        {13, "house_up0001.png", "house_up0026.png", 26, 0.08f},
        {14, "house_down.0001.png", "house_down.0006.png", 6, 0.1f},
        {15, "gotcard.0001.png", "gotcard.0012.png", 12, 0.06f},
        {16, "win0001.png", "win0010.png", 10, 0.15f},
        {17, "lose0001.png", "lose0010.png", 10, 0.15f},
        {20, "tip_turn_01.png", "tip_turn_04.png", 4, 0.2f},
        {21, "longjuanfeng.0001.png", "longjuanfeng.0004.png", 4, 0.3f},
        {22, "angle_ef.0001.png", "angle_ef.0005.png", 5, 0.3f},
        {23, "seat_swoon0001.png", "seat_swoon0044.png", 44, 0.06f},
        {24, "seat_sleep0001.png", "seat_sleep0006.png", 6, 0.1f},
        {25, "seat_over_win.0001.png", "seat_over_win.0008.png", 8, 0.1f},
        {26, "seat_over_lose.0001.png", "seat_over_lose.0015.png", 15, 0.1f},
        {27, "item_fire_01.png", "item_fire_10.png", 10, 0.1f},
        {30, "chafeng.0001.png", "chafeng.0006.png", 6, 0.3f},
        {31, "on_prison0001.png", "on_prison0010.png", 10, 0.1f},
        {40, "myturn0001.png", "myturn0010.png", 10, 0.1f},
        {41, "priceup.0001.png", "priceup.0009.png", 9, 0.1f},
        {46, "free_shield_01.png", "free_shield_11.png", 11, 0.1f},
    };
    return table;
}

// Finds a row by kind with a linear scan. An id without a row gives a static row with empty names,
// so the reference stays valid after the call and callers need no null check.
const Row& rowOf(int id) {
    for (const Row& r : rows())
        if (r.id == id) return r;
    static const Row none{0, "", "", 0, 0};
    return none;
}

class EffectAnimationTest : public EffectsScene {
  protected:
    void SetUp() override {
        // The base opens the director, sets the resource root and runs the scene; the effect
        // atlases and the table are loaded on top of that.
        EffectsScene::SetUp();
        loadEffects();
    }

    // Adds and starts an effect; the returned handle keeps it alive after its removal.
    RefPtr<CMyAnimation> play(int kind, int value = 0, const char* text = nullptr) {
        RefPtr<CMyAnimation> fx(CMyAnimation::create(kind, value, text));
        // The effect joins the scene before start(). gone() only looks at the parent, so an effect
        // that was never added would count as gone from the outset.
        scene()->addChild(fx.get());
        fx->start();
        return fx;
    }
    bool gone(const RefPtr<CMyAnimation>& fx) const { return fx->parent() == nullptr; }
    // Steps until the effect has left its parent; the frames that took, or -1.
    int framesUntilGone(const RefPtr<CMyAnimation>& fx, int limit) {
        // The check comes before each step, so an effect that is already gone gives 0 without
        // stepping, and a result is never above limit. Leaving on the very last step, number limit
        // + 1, still gives -1.
        for (int i = 0; i <= limit; ++i) {
            if (gone(fx)) return i;
            driver().step();
        }
        return -1;
    }
};

}  // namespace

TEST_F(EffectAnimationTest, TableRowsHaveTheirFramesAndDelays) {
    for (const Row& r : rows()) {
        SCOPED_TRACE(r.id);
        engine::Animation* anim = CMyAnimation::animation(r.id);
        // The lines below read through the pointer, so a missing row ends the whole test here
        // instead of being counted as one more failure.
        ASSERT_NE(anim, nullptr);
        EXPECT_EQ(anim->frameCount(), r.frames);
        EXPECT_FLOAT_EQ(anim->delayPerFrame(), r.delay);
        EXPECT_EQ(anim->frameName(0), r.first);
        // Count, first and last name together pin both ends of the row; the names in between are
        // not compared.
        EXPECT_EQ(anim->frameName(anim->frameCount() - 1), r.last);
    }
    // Rows the table does not have.
    for (int id : {0, 18, 19, 28, 29, 32, 33, 34, 47, 48})
        EXPECT_EQ(CMyAnimation::animation(id), nullptr) << id;
}

TEST_F(EffectAnimationTest, OwnershipRowsRunOverOwnersThenSizes) {
    // Ownership kinds are numbered owner x 3 + size, with owners from 0 and sizes from 1: owner 2
    // with size 2 is 2 x 3 + 2 = 8, on_seat2_house_2x2. The id is not reset for a new owner, so it
    // runs from 1 to 12.
    int id = 1;
    for (int owner = 0; owner < 4; ++owner) {
        for (int n = 1; n <= 3; ++n, ++id) {
            std::string first = "on_seat" + std::to_string(owner) + "_house_" + std::to_string(n) +
                                "x" + std::to_string(n) + ".0001.png";
            ASSERT_NE(CMyAnimation::animation(id), nullptr) << id;
            EXPECT_EQ(CMyAnimation::animation(id)->frameName(0), first) << id;
        }
    }
}

TEST_F(EffectAnimationTest, OnceKindsPlayTheirFramesAndRemoveThemselves) {
    for (int kind : {1, 8, 12, 13, 14, 15, 16, 17}) {
        SCOPED_TRACE(kind);
        const Row& r = rowOf(kind);
        RefPtr<CMyAnimation> fx = play(kind);
        // Neither flag is set for a kind that plays once, and this is what lets it leave the scene
        // after its last picture.
        EXPECT_FALSE(fx->keep());
        EXPECT_FALSE(fx->loop());
        // One step gives the animation its first update before the picture is read.
        driver().step();
        ASSERT_FALSE(gone(fx));
        EXPECT_EQ(fx->frameName(), r.first);
        // The length decides how far to step. Kind 1 lasts 19 x 0.06 = 1.14 s, 68 frames; with the
        // one above, 1 + 65 = 66 frames are stepped, or 1.1 s. That lies past 18 x 0.06 = 1.08 s,
        // where the last picture begins, and still short of the end.
        const double length = CMyAnimation::animation(kind)->duration();
        // Most of the way through it shows a late frame and is still there.
        driver().step(framesFor(length) - 3);
        ASSERT_FALSE(gone(fx));
        EXPECT_EQ(fx->frameName(), r.last);
        EXPECT_GE(framesUntilGone(fx, 5), 0);
        // The scene has to be empty again before the next kind is tried, or the effect left behind
        // would be counted there too.
        EXPECT_EQ(scene()->childCount(), 0u);
    }
}

TEST_F(EffectAnimationTest, LoopingKindsKeepCycling) {
    for (int kind = 20; kind <= 27; ++kind) {
        SCOPED_TRACE(kind);
        const Row& r = rowOf(kind);
        RefPtr<CMyAnimation> fx = play(kind);
        EXPECT_TRUE(fx->loop());
        const int cycle = framesFor(CMyAnimation::animation(kind)->duration());
        // Three cycles and one frame, well past the point where a kind that plays once has left.
        // Kind 20 lasts 4 x 0.2 = 0.8 s, 48 frames, so 145 frames are stepped.
        driver().step(cycle * 3 + 1);
        EXPECT_FALSE(gone(fx));
        // The repeats are one running action; a new action for each cycle would pile up here.
        EXPECT_EQ(fx->runningActionCount(), 1u);
        // Back on an early frame after whole cycles.
        bool sawFirst = false, sawLast = false;
        // One cycle plus two frames must pass both ends of the row, wherever in the cycle the
        // watching starts. The two extra frames make up for cycle being rounded to whole frames.
        for (int i = 0; i < cycle + 2; ++i) {
            driver().step();
            sawFirst = sawFirst || fx->frameName() == r.first;
            sawLast = sawLast || fx->frameName() == r.last;
        }
        EXPECT_TRUE(sawFirst);
        EXPECT_TRUE(sawLast);
        // A looping effect does not leave by itself, so it is taken out before the next kind is
        // played.
        fx->removeFromParent();
    }
}

TEST_F(EffectAnimationTest, KeptKindsStayOnTheirLastFrame) {
    for (int kind : {30, 31}) {
        SCOPED_TRACE(kind);
        RefPtr<CMyAnimation> fx = play(kind);
        EXPECT_TRUE(fx->keep());
        // A full second beyond the end of the row, so that a late removal would show. Kind 30
        // lasts 6 x 0.3 = 1.8 s, which makes 108 + 60 = 168 frames.
        driver().step(framesFor(CMyAnimation::animation(kind)->duration()) + 60);
        EXPECT_FALSE(gone(fx));
        EXPECT_EQ(fx->frameName(), rowOf(kind).last);
        // The last picture stays because nothing changes it any more, not because an action keeps
        // setting it.
        EXPECT_EQ(fx->runningActionCount(), 0u);
        fx->removeFromParent();
    }
}

TEST_F(EffectAnimationTest, UnknownKindsShowNothingAndGoAtOnce) {
    for (int kind : {-1, 0, 18, 19, 28, 29, 32, 33, 36, 49, 100}) {
        SCOPED_TRACE(kind);
        // An unknown kind still gives a real node and not null, so a caller may add and start it
        // as usual. It has no picture, size or children, and one step later it is out of the
        // scene.
        RefPtr<CMyAnimation> fx = play(kind);
        EXPECT_EQ(fx->frameName(), "");
        EXPECT_EQ(fx->contentSize(), engine::Size(0, 0));
        EXPECT_EQ(fx->childCount(), 0u);
        driver().step();
        EXPECT_TRUE(gone(fx));
    }
}

TEST_F(EffectAnimationTest, AnUnloadedRowIsRemovedLikeAnUnknownKind) {
    // Undoes the loading done in SetUp(), so that kind 16, which has a row, finds no animation.
    // TearDown() calls unloadAll() again, so the call has to work on an empty table as well.
    CMyAnimation::unloadAll();
    // Opened before play(), so the message is caught whether it is written on creation, on start
    // or in the step.
    engine::LogCapture logs;
    RefPtr<CMyAnimation> fx = play(16);
    driver().step();
    EXPECT_TRUE(gone(fx));
    EXPECT_TRUE(logs.contains("animation 16 is not loaded"));
}

TEST_F(EffectAnimationTest, NewsAndNpcPicturesShowTwoSecondsThenFade) {
    struct Case {
        int kind;
        int value;
        const char* picture;
    };
    for (const Case& c : {Case{34, 3, "pic_news_3.png"}, Case{35, 12, "pic_npc_12.png"}}) {
        SCOPED_TRACE(c.kind);
        RefPtr<CMyAnimation> fx = play(c.kind, c.value);
        EXPECT_EQ(fx->frameName(), "pic_bg.png");
        auto* pic = dynamic_cast<engine::Sprite*>(fx->child("PIC"));
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(pic->frameName(), c.picture);
        EXPECT_EQ(fx->position(), engine::Vec2(640, 360));
        // Frame 119, the last one before the two seconds at full opacity are over.
        driver().step(framesFor(2.0) - 1);
        EXPECT_EQ(fx->opacity(), 255);
        // Thirty frames more reach frame 149, near the middle of the fade, so the opacity is only
        // held between 50 and 200. The final check allows 32 frames, which means the effect must
        // be gone after about 3 s.
        driver().step(framesFor(0.5));
        EXPECT_LT(fx->opacity(), 200);
        EXPECT_GT(fx->opacity(), 50);
        // Fading the effect fades the picture on it too.
        EXPECT_EQ(pic->displayedOpacity(), fx->opacity());
        EXPECT_GE(framesUntilGone(fx, framesFor(0.5) + 2), 0);
    }
}

TEST_F(EffectAnimationTest, LaunchLogoFadesToOneHundred) {
    RefPtr<CMyAnimation> fx = play(37);
    EXPECT_EQ(fx->frameName(), "launch_logo.png");
    driver().step(framesFor(2.0) - 1);
    EXPECT_FALSE(gone(fx));
    // The fade ends at 100 and not at zero, and the effect leaves when it gets there. This is
    // frame 119 of 120, and the tolerance of 4 covers what the last frame still takes off.
    EXPECT_NEAR(fx->opacity(), 100, 4);
    EXPECT_GE(framesUntilGone(fx, 3), 0);
}

TEST_F(EffectAnimationTest, LoadingSpinnerTurnsOncePerTwoSecondsForever) {
    RefPtr<CMyAnimation> fx = play(38);
    EXPECT_EQ(fx->frameName(), "normal_loading.png");
    EXPECT_TRUE(fx->loop());
    driver().step(framesFor(0.5));
    // A quarter turn in half a second is a full turn in two. fmod() drops whole turns in case the
    // angle grows past 360, and the tolerance of 1 degree is less than the 3 degrees turned in one
    // frame.
    EXPECT_NEAR(std::fmod(fx->rotation(), 360.0f), 90, 1);
    driver().step(framesFor(10));
    EXPECT_FALSE(gone(fx));
}

TEST_F(EffectAnimationTest, YourTurnPlaysThenWaitsASecond) {
    RefPtr<CMyAnimation> fx = play(40);
    EXPECT_EQ(fx->anchor(), engine::Vec2(0.7f, 0.5f));
    EXPECT_EQ(fx->position(), engine::Vec2(640, 360));
    driver().step();
    EXPECT_EQ(fx->frameName(), "myturn0001.png");
    // The row takes 10 x 0.1 = 1 s and the wait another second, 120 frames in all. Together with
    // the first step this reaches frame 118, where the effect still holds its last picture.
    driver().step(framesFor(1.0) + framesFor(1.0) - 3);
    EXPECT_FALSE(gone(fx));
    EXPECT_EQ(fx->frameName(), "myturn0010.png");
    EXPECT_GE(framesUntilGone(fx, 5), 0);
}

TEST_F(EffectAnimationTest, PriceUpAndDownMoveTheArrowTwiceItsHeight) {
    for (int kind : {41, 42}) {
        SCOPED_TRACE(kind);
        // Kind 42 uses the pictures of row 41 from the last one on and turns the arrow by 180
        // degrees, so one test serves both with the signs swapped.
        const bool up = kind == 41;
        RefPtr<CMyAnimation> fx = play(kind);
        auto* arrow = dynamic_cast<engine::Sprite*>(fx->child("ARROW"));
        ASSERT_NE(arrow, nullptr);
        EXPECT_EQ(arrow->frameName(), "price_arrow.png");
        EXPECT_EQ(arrow->rotation(), up ? 0.0f : 180.0f);
        // Read before the first step, so that the move is measured from where the arrow starts.
        const float startY = arrow->position().y;
        driver().step();
        // Backwards from the last frame for a fall.
        EXPECT_EQ(fx->frameName(), up ? "priceup.0001.png" : "priceup.0009.png");
        // Frame 62 is past the second the arrow is given and past the 9 x 0.1 = 0.9 s of pictures.
        // The effect is still there and has 14 more frames to leave.
        driver().step(framesFor(1.0) + 1);
        const float moved = arrow->position().y - startY;
        EXPECT_FLOAT_EQ(moved, (up ? 2 : -2) * arrow->contentSize().height);
        EXPECT_FALSE(gone(fx));
        EXPECT_GE(framesUntilGone(fx, framesFor(0.2) + 2), 0);
    }
}

TEST_F(EffectAnimationTest, AngelAndShieldLoopWithTheirPictures) {
    // Kind 44 loops the pictures of row 22 around a still picture of its own, placed at a fixed
    // point; the shield's picture is centred on the effect instead.
    RefPtr<CMyAnimation> angel = play(44);
    ASSERT_NE(angel->child("ANGEL"), nullptr);
    EXPECT_EQ(angel->child("ANGEL")->position(), engine::Vec2(150, 150));
    EXPECT_EQ(dynamic_cast<engine::Sprite*>(angel->child("ANGEL"))->frameName(), "angle.png");
    RefPtr<CMyAnimation> shield = play(46);
    auto* picture = dynamic_cast<engine::Sprite*>(shield->child("SHIELD"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->frameName(), "free_shield.png");
    EXPECT_EQ(picture->position(),
              engine::Vec2(shield->contentSize().width / 2, shield->contentSize().height / 2));
    driver().step(framesFor(5));
    EXPECT_FALSE(gone(angel));
    EXPECT_FALSE(gone(shield));
    // rfind() from position 0 can match only at the start, so this tests a prefix. After 5 s the
    // loops of 5 x 0.3 = 1.5 s and 11 x 0.1 = 1.1 s are somewhere inside a cycle, so no exact
    // picture is expected.
    EXPECT_TRUE(angel->frameName().rfind("angle_ef.00", 0) == 0);
    EXPECT_TRUE(shield->frameName().rfind("free_shield_", 0) == 0);
}

TEST_F(EffectAnimationTest, PrisonLeftPlaysThePrisonBackwardsAndGoes) {
    RefPtr<CMyAnimation> fx = play(45);
    driver().step();
    EXPECT_EQ(fx->frameName(), "on_prison0010.png");
    // Frame 58 of 60. Played backwards, row 31 ends on picture 0001, which is up from 0.9 s, frame
    // 54.
    driver().step(framesFor(1.0) - 3);
    EXPECT_EQ(fx->frameName(), "on_prison0001.png");
    EXPECT_GE(framesUntilGone(fx, 5), 0);
}

TEST_F(EffectAnimationTest, DoublePriceTurnsOnceAndStays) {
    RefPtr<CMyAnimation> fx = play(47);
    EXPECT_EQ(fx->frameName(), "double_price.png");
    EXPECT_TRUE(fx->keep());
    // Longer than the turn takes, so what is read below is the resting state: the angle stays at
    // 360 and is not set back to 0.
    driver().step(framesFor(3));
    EXPECT_FALSE(gone(fx));
    EXPECT_FLOAT_EQ(fx->rotation(), 360);
    EXPECT_EQ(fx->runningActionCount(), 0u);
}

TEST_F(EffectAnimationTest, ExtraActionsRunBeforeTheRemoval) {
    // Built by hand because play() would start the effect before the extra action could be added.
    RefPtr<CMyAnimation> fx(CMyAnimation::create(15, 0, nullptr));
    int calls = 0;
    fx->addAction(engine::CallFunc::create([&calls] { ++calls; }));
    scene()->addChild(fx.get());
    fx->start();
    // Kind 15 lasts 12 x 0.06 = 0.72 s, so 60 frames leave room for the pictures, the added call
    // and the removal. Had the removal come first, the call would be missing from the count.
    EXPECT_GE(framesUntilGone(fx, framesFor(1)), 0);
    EXPECT_EQ(calls, 1);
}

TEST_F(EffectAnimationTest, CashShowsTheSignedValueInItsColour) {
    struct Case {
        int value;
        const char* text;
        engine::Rgb colour;
    };
    // Zero goes with the losses: it is red and has no sign, and only values above zero get a plus.
    const Case cases[] = {{300, "+300", engine::Rgb::green()},
                          {1, "+1", engine::Rgb::green()},
                          {0, "0", engine::Rgb::red()},
                          {-250, "-250", engine::Rgb::red()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        RefPtr<CMyAnimation> fx = play(39, c.value);
        ASSERT_NE(fx->texture(), nullptr);
        // The icon is a texture from an image file and not an atlas frame, so its path is compared
        // and not a frame name.
        EXPECT_EQ(fx->texture()->path(), "img/game/ico_cash.png");
        EXPECT_EQ(fx->anchor(), engine::Vec2(1, 0));
        auto* value = dynamic_cast<engine::ui::Text*>(fx->child("VALUE"));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->string(), c.text);
        EXPECT_EQ(value->color(), c.colour);
        EXPECT_EQ(value->fontSize(), 48);
        EXPECT_TRUE(value->hasGlow());
        // Beside the icon.
        EXPECT_GE(value->position().x, fx->contentSize().width);
        const float y0 = fx->position().y;
        // The first half second is the rise of 30 at full opacity. The fade only starts after it,
        // and the effect has to be gone by frame 30 + 30 + 32 = 92, about 1.5 s.
        driver().step(framesFor(0.5));
        EXPECT_FLOAT_EQ(fx->position().y - y0, 30);
        EXPECT_EQ(fx->opacity(), 255);
        driver().step(framesFor(0.5));
        EXPECT_LT(fx->opacity(), 255);
        EXPECT_GE(framesUntilGone(fx, framesFor(0.5) + 2), 0);
    }
}

TEST_F(EffectAnimationTest, HotelReelHoldsValuePlusFivePicturesAndEndsOnTheLast) {
    struct Case {
        int value;
        const char* last;
    };
    // The last of value + 5 pictures has index value + 4 and shows (value + 4) mod 5 + 1. For 3
    // that is 7 mod 5 + 1 = 3, for 0 it is 4 + 1 = 5, and for 7 it is 11 mod 5 + 1 = 2.
    for (const Case& c : {Case{3, "rnd_stay_hotel_num3.png"}, Case{0, "rnd_stay_hotel_num5.png"},
                          Case{7, "rnd_stay_hotel_num2.png"}}) {
        SCOPED_TRACE(c.value);
        RefPtr<CMyAnimation> fx = play(43, c.value);
        EXPECT_EQ(fx->frameName(), "rnd_stay_hotel_bg.png");
        EXPECT_EQ(fx->position(), engine::Vec2(640, 360));
        auto* reel = dynamic_cast<engine::ui::Layout*>(fx->child("STAY_ROUNDS"));
        ASSERT_NE(reel, nullptr);
        // The strip holds at least five pictures, and clipping to the 64 x 106 window hides those
        // outside it.
        EXPECT_TRUE(reel->clip());
        EXPECT_EQ(reel->contentSize(), engine::Size(64, 106));
        EXPECT_EQ(reel->position(), engine::Vec2(100, 85));
        Node* strip = reel->child("STRIP");
        ASSERT_NE(strip, nullptr);
        ASSERT_EQ(strip->childCount(), static_cast<std::size_t>(c.value + 5));
        // Picture i shows (i mod 5) + 1, from the top down.
        for (std::size_t i = 0; i < strip->childCount(); ++i) {
            auto* pic = dynamic_cast<engine::Sprite*>(strip->children()[i]);
            EXPECT_EQ(pic->frameName(), "rnd_stay_hotel_num" + std::to_string(i % 5 + 1) + ".png");
        }
        // The picture in the window: the one whose slot covers the reel's own 0..106.
        auto shown = [&]() -> std::string {
            for (Node* n : strip->children()) {
                // Strip and picture offsets are added, which gives the height inside the reel
                // whichever of the two is moved.
                float y = strip->position().y + n->position().y;
                // The picture in place sits at height 0; a margin of 1 to either side takes up
                // rounding. With no picture in place the result is empty and the comparison fails.
                if (y > -1 && y < 1) return dynamic_cast<engine::Sprite*>(n)->frameName();
            }
            return "";
        };
        EXPECT_EQ(shown(), "rnd_stay_hotel_num1.png");
        // Each round adds 0.4 s. For value 3 the roll is 3.2 s, so the next step goes to frame 198
        // + 1 = 199. The 26 frames after that reach 225, just short of the 228 that make 3.8 s.
        const double roll = c.value * 0.4 + 2;
        driver().step(framesFor(0.1 + roll) + 1);
        EXPECT_EQ(shown(), c.last);
        EXPECT_FALSE(gone(fx));
        // It lasts value x 0.4 + 2.5 s after the first 0.1 s.
        driver().step(framesFor(0.5) - 4);
        EXPECT_FALSE(gone(fx));
        EXPECT_GE(framesUntilGone(fx, 8), 0);
    }
}

TEST_F(EffectAnimationTest, HotelStayFromTheServerIsBounded) {
    engine::LogCapture logs;
    // The value decides how many pictures are built, so it is capped at kMaxStayRounds before the
    // strip is filled. The log names the value asked for and not the capped one.
    RefPtr<CMyAnimation> fx = play(43, 1000000);
    EXPECT_EQ(fx->child("STAY_ROUNDS")->child("STRIP")->childCount(),
              static_cast<std::size_t>(CMyAnimation::kMaxStayRounds + 5));
    EXPECT_TRUE(logs.contains("hotel stay of 1000000 rounds"));
    // A negative value counts as 0 and gives the same five pictures.
    RefPtr<CMyAnimation> negative = play(43, -3);
    EXPECT_EQ(negative->child("STAY_ROUNDS")->child("STRIP")->childCount(), 5u);
}

TEST_F(EffectAnimationTest, TextTipRisesFourHeightsAndFades) {
    RefPtr<CMyAnimation> fx = play(48, 0, "Not enough coins");
    EXPECT_EQ(fx->frameName(), "tip_txt_bg.png");
    EXPECT_EQ(fx->position(), engine::Vec2(640, 360));
    auto* text = dynamic_cast<engine::ui::Text*>(fx->child("TEXT"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->string(), "Not enough coins");
    EXPECT_EQ(text->fontSize(), 36);
    EXPECT_EQ(text->color(), engine::Rgb::green());
    EXPECT_TRUE(text->hasShadow());
    EXPECT_EQ(text->shadowOffset(), engine::Vec2(1, -1));
    EXPECT_EQ(text->position(),
              engine::Vec2(fx->contentSize().width / 2, fx->contentSize().height / 2));
    const float h = fx->contentSize().height;
    // At 120 frames the rise is complete and the opacity untouched, so the fade follows the rise
    // and does not overlap it.
    driver().step(framesFor(2.0));
    EXPECT_FLOAT_EQ(fx->position().y, 360 + 4 * h);
    EXPECT_EQ(fx->opacity(), 255);
    driver().step(framesFor(0.3) - 1);
    // The tip leaves at about a quarter of full opacity, 64 of 255, and not at zero. This is frame
    // 137 of the 138 that 2.3 s take.
    EXPECT_NEAR(fx->opacity(), 64, 12);
    EXPECT_GE(framesUntilGone(fx, 3), 0);
    // A tip without a text still shows its background.
    RefPtr<CMyAnimation> empty = play(48, 0, nullptr);
    EXPECT_EQ(dynamic_cast<engine::ui::Text*>(empty->child("TEXT"))->string(), "");
}

TEST_F(EffectAnimationTest, ATextTipTooLongForItsPictureIsDrawnSmaller) {
    RefPtr<CMyAnimation> shortTip = play(48, 0, "Not enough coins");
    // The width of the tip's background is the room a line has. The text's contentSize() is its
    // unscaled width, so it is multiplied by scale() when compared with the room below.
    const float room = shortTip->contentSize().width;
    auto* fits = dynamic_cast<engine::ui::Text*>(shortTip->child("TEXT"));
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->scale(), 1) << "a line that fits keeps its size";
    RefPtr<CMyAnimation> longTip =
        play(48, 0, "Bot 1 sent the tax man to P274213: 725 coins to the bank.");
    auto* text = dynamic_cast<engine::ui::Text*>(longTip->child("TEXT"));
    ASSERT_NE(text, nullptr);
    ASSERT_GT(text->contentSize().width, room) << "the fixture's line must be too long";
    EXPECT_LT(text->scale(), 1);
    EXPECT_LE(text->contentSize().width * text->scale(), room);
    EXPECT_EQ(text->string(), "Bot 1 sent the tax man to P274213: 725 coins to the bank.");
}

TEST_F(EffectAnimationTest, TipTemplateIsCopiedNotShared) {
    // The template is one shared object, so addTip() has to write on a copy. Written on the
    // template itself, "two" would replace "one" and the template's string would not stay empty.
    // The text is a child right after addTip(), with no scene and no start() needed.
    engine::ui::Text* tpl = CMyAnimation::tipTemplate();
    ASSERT_NE(tpl, nullptr);
    EXPECT_EQ(tpl->fontSize(), 36);
    EXPECT_EQ(tpl->hAlign(), engine::ui::HAlign::Center);
    RefPtr<CMyAnimation> a(CMyAnimation::create(16, 0, nullptr));
    a->addTip("one");
    RefPtr<CMyAnimation> b(CMyAnimation::create(16, 0, nullptr));
    b->addTip("two");
    EXPECT_NE(a->child("TEXT"), b->child("TEXT"));
    EXPECT_EQ(tpl->string(), "");
    // addTip() also puts the tip background on the effect, here one of kind 16 with pictures of
    // its own.
    EXPECT_EQ(a->frameName(), "tip_txt_bg.png");
}

TEST_F(EffectAnimationTest, ALoopingEffectRunsOnlyItsFirstAction) {
    RefPtr<CMyAnimation> fx(CMyAnimation::create(21, 0, nullptr));
    int calls = 0;
    fx->addAction(engine::CallFunc::create([&calls] { ++calls; }));
    // The kind's own animation and the added call. A loop repeats the first without end, so the
    // second is held but its turn does not come. The three seconds below cover two and a half
    // cycles of 4 x 0.3 = 1.2 s.
    EXPECT_EQ(fx->actionCount(), 2u);
    scene()->addChild(fx.get());
    fx->start();
    driver().step(framesFor(3));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(gone(fx));
}

TEST_F(EffectAnimationTest, AKeptEffectRunsEveryActionAndStays) {
    RefPtr<CMyAnimation> fx(CMyAnimation::create(30, 0, nullptr));
    int calls = 0;
    fx->addAction(engine::CallFunc::create([&calls] { ++calls; }));
    scene()->addChild(fx.get());
    fx->start();
    // The pictures take 6 x 0.3 = 1.8 s, 108 frames, and two more let the added call run. A kept
    // effect works through its list once and only leaves out the removal.
    driver().step(framesFor(CMyAnimation::animation(30)->duration()) + 2);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(gone(fx));
    EXPECT_EQ(fx->frameName(), "chafeng.0006.png");
}
