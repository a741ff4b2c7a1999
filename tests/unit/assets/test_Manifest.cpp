/*
 * Checks asset manifests from two sides. One group of tests reads the manifest given by
 * builtManifest() and pins its atlas counts, frame names, sizes, sequences, labels and drawing
 * kinds, so a change to that content has to be matched by the numbers here. The other group parses
 * short JSON texts into fresh Manifest objects and looks either at the error text or at the
 * atlases and frames that come out. In both groups a frame is looked up by its picture name, and a
 * null result means the manifest has no such frame.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "BuiltManifest.h"
#include "FramePainter.h"

namespace {

// Counts atlases, not frames. A name shorter than the prefix simply compares unequal, so short
// names need no length check.
int countPrefix(const std::string& prefix) {
    int n = 0;
    for (const auto& a : builtManifest().atlases())
        if (a.name.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

}  // namespace

TEST(Manifest, HoldsTheThreeSynchronousAndTheEightySevenPreloadedAtlases) {
    // The folder counts below add up to this total: 32 + 19 + 9 + 30 = 90. As the prefixes don't
    // overlap, an atlas in any other folder makes the sums disagree, and a new atlas means
    // changing both this number and its folder's.
    EXPECT_EQ(builtManifest().atlases().size(), 90u);
    EXPECT_EQ(countPrefix("plist/effect/"), 32);
    EXPECT_EQ(countPrefix("plist/hero/"), 19);
    // These four folders are checked as one sum, so moving an atlas from one of them to another
    // still passes.
    EXPECT_EQ(countPrefix("plist/npc/") + countPrefix("plist/dice/") + countPrefix("plist/pic/") +
                  countPrefix("plist/tip/"),
              9);
    // The 3 are kept apart to mirror the test name: 32 + 19 + 9 + 27 gives the 87 preloaded
    // atlases, and three more make 90.
    EXPECT_EQ(countPrefix("plist/ui/"), 27 + 3);
    std::set<std::string> names;
    for (const auto& a : builtManifest().atlases())
        names.insert(a.name);
    for (const auto& s : builtManifest().syncAtlases())
        EXPECT_TRUE(names.count(s)) << s;
    for (const char* n : {"plist/ui/launch", "plist/ui/ui_tip_dlg", "plist/ui/ui_quit_game",
                          "plist/effect/on_seat3_house_3x3", "plist/hero/hero101_room_idle_part3",
                          "plist/dice/dice203", "plist/tip/myturn", "plist/ui/ui_common"})
        EXPECT_TRUE(names.count(n)) << n;
}

// Frame sequences the animations play: a prefix, a number format, the first and last index.
struct Sequence {
    // Used as the format of snprintf with a single int argument, so it must hold exactly one int
    // conversion such as %d or %02d.
    const char* pattern;
    int first;
    // Inclusive: 1 to 12 means twelve frames, and 0 to 256 means 257.
    int last;
};

TEST(Manifest, EveryAnimationFrameExists) {
    const Sequence sequences[] = {
        {"dice201_shake.00%02d.png", 1, 12},
        {"dice202_shake.00%02d.png", 1, 12},
        {"dice203_shake.00%02d.png", 1, 12},
        {"dice_present.00%02d.png", 1, 4},
        {"on_seat0_house_1x1.00%02d.png", 1, 19},
        {"on_seat3_house_3x3.00%02d.png", 1, 19},
        {"house_up00%02d.png", 1, 26},
        {"house_down.00%02d.png", 1, 6},
        {"gotcard.00%02d.png", 1, 12},
        {"win00%02d.png", 1, 10},
        {"lose00%02d.png", 1, 10},
        {"tip_turn_%02d.png", 1, 4},
        {"longjuanfeng.00%02d.png", 1, 4},
        {"angle_ef.00%02d.png", 1, 5},
        {"seat_swoon00%02d.png", 1, 44},
        {"seat_sleep00%02d.png", 1, 6},
        {"seat_over_win.00%02d.png", 1, 8},
        {"seat_over_lose.00%02d.png", 1, 15},
        {"item_fire_%02d.png", 1, 10},
        {"chafeng.00%02d.png", 1, 6},
        {"on_prison00%02d.png", 1, 10},
        {"myturn00%02d.png", 1, 10},
        {"priceup.00%02d.png", 1, 9},
        {"free_shield_%02d.png", 1, 11},
        {"luzhang.00%02d.png", 1, 2},
        {"jianzhushen_back.00%02d.png", 1, 4},
        {"qiongshen_back.00%02d.png", 1, 2},
        {"caishen_front.00%02d.png", 1, 5},
        {"baoxiang.00%02d.png", 1, 2},
        {"cow_room_idle.%d.png", 0, 256},
        {"rabbit_room_idle.%d.png", 0, 128},
        {"pig_room_idle.%d.png", 0, 128},
        {"pig_idle_front.%d.png", 0, 15},
        {"rabbit_idle_back.%d.png", 0, 15},
        {"cow_run_front.%d.png", 0, 16},
        {"pig_run_back.%d.png", 0, 16},
        {"rnd_stay_hotel_num%d.png", 1, 5},
        {"any_dice_dot%d.png", 1, 6},
        {"dice201_dot%d.png", 1, 6},
        {"card_num%d.png", 1, 9},
        {"card%d.png", 1, 37},
        {"pic_news_%d.png", 1, 10},
    };
    for (const auto& s : sequences) {
        for (int i = s.first; i <= s.last; ++i) {
            char name[96];
            // For example, "house_up00%02d.png" with 7 gives "house_up0007.png".
            std::snprintf(name, sizeof name, s.pattern, i);
            EXPECT_NE(builtManifest().frame(name), nullptr) << name;
        }
        // Probes the name just after the end, so a sequence that grew in the manifest fails until
        // its row is updated. For house_up, 26 must exist and "house_up0027.png" must not.
        char past[96];
        std::snprintf(past, sizeof past, s.pattern, s.last + 1);
        EXPECT_EQ(builtManifest().frame(past), nullptr) << "one frame too many: " << past;
    }
}

TEST(Manifest, SplitHeroSequencesKeepOneMotion) {
    // The room pose of the cow is spread over three atlases but is one continuous motion.
    const assets::PictureDesc* a = builtManifest().frame("cow_room_idle.85.png");
    const assets::PictureDesc* b = builtManifest().frame("cow_room_idle.86.png");
    // Stops here if either frame is missing, because both pointers are dereferenced below.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->frame + 1, b->frame);
    // The length of the whole motion, indices 0 to 256, not the number of frames that one atlas
    // holds.
    EXPECT_EQ(a->frames, 257);
    // Makes sure the split really falls between 85 and 86; with both in one atlas the checks above
    // would say nothing about crossing a boundary.
    EXPECT_NE(builtManifest().atlasOf("cow_room_idle.85.png"),
              builtManifest().atlasOf("cow_room_idle.86.png"));
}

TEST(Manifest, SizesFollowTheBoardGeometry) {
    struct Case {
        const char* name;
        int w, h;
    };
    // The grid and seat pictures follow the lot size: n by n cells take 100n by 50n pixels, so 3x3
    // is 300 by 150. The two panels and the login line have fixed sizes of their own.
    const Case cases[] = {{"gem1.png", 100, 50},
                          {"tip_road_grid.png", 100, 50},
                          {"seatx_2x2.png", 200, 100},
                          {"seat3_3x3.png", 300, 150},
                          {"tip_house_grid_3x3.png", 300, 150},
                          {"seat_panel.png", 110, 150},
                          {"myseat_panel.png", 240, 100},
                          {"ui_login_line.png", 326, 40}};
    for (const auto& c : cases) {
        const assets::PictureDesc* f = builtManifest().frame(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->width, c.w) << c.name;
        EXPECT_EQ(f->height, c.h) << c.name;
    }
    // A house picture is as wide as its lot, with room above it for the building.
    for (int n = 1; n <= 3; ++n) {
        // With n = 2 this is "normal_2x2_lev5.png", which must be exactly 200 wide and more than
        // 100 high.
        std::string name = "normal_" + std::to_string(n) + "x" + std::to_string(n) + "_lev5.png";
        const assets::PictureDesc* f = builtManifest().frame(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->width, 100 * n);
        EXPECT_GT(f->height, 50 * n);
    }
}

TEST(Manifest, FrameNamesAreListedOnceInManifestOrder) {
    std::vector<std::string> names = builtManifest().frameNames();
    std::set<std::string> unique(names.begin(), names.end());
    // The set drops repeats, so the sizes match only when no name is listed twice.
    EXPECT_EQ(unique.size(), names.size());
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "launch_bg.png");
}

TEST(Manifest, RejectsBrokenManifests) {
    // Valid colours without the enclosing braces, so that the cases built on them fail for their
    // own reason and not for the colours.
    const std::string seats = R"("seat_colours": ["#ff0000", "#00ff00", "#0000ff", "#ffff00"])";
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    // Each text breaks one rule. The duplicate sits in two different atlases, since frame names
    // must be unique across the whole manifest, and one zero side is enough to make a size bad.
    const Case cases[] = {
        {"not JSON", "{", "not a JSON object"},
        {"three seat colours",
         R"({"seat_colours": ["#ff0000", "#00ff00", "#0000ff"], "atlases": []})",
         "four seat colours"},
        {"no atlases", "{" + seats + "}", "no atlases"},
        {"duplicate frame",
         "{" + seats + R"(, "atlases": [{"name": "a", "frames": [{"n": "x.png", "s": [4, 4]}]},
                                        {"name": "b", "frames": [{"n": "x.png", "s": [4, 4]}]}]})",
         "appears twice"},
        {"reversed range",
         "{" + seats +
             R"(, "atlases": [{"name": "a", "frames": [{"n": "x{i}.png", "r": [3, 1], "s": [4, 4]}]}]})",
         "bad range"},
        {"zero size",
         "{" + seats + R"(, "atlases": [{"name": "a", "frames": [{"n": "x.png", "s": [0, 4]}]}]})",
         "bad size"},
        {"empty atlas", "{" + seats + R"(, "atlases": [{"name": "a", "frames": []}]})",
         "no frames"},
    };
    for (const auto& c : cases) {
        assets::Manifest m;
        std::string error;
        EXPECT_FALSE(m.parse(c.text, &error)) << c.what;
        // Only a part of the message is matched, so the wording around it may change.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

TEST(Manifest, RangesExpandNamesLabelsAndParameters) {
    assets::Manifest m;
    std::string error;
    // The range 1 to 3 includes both ends. The "f" format pads the number in the name only: for 2
    // the name is "fx.0002.png", while the label is "n2" and the parameter reads as 2.
    ASSERT_TRUE(m.parse(R"({"seat_colours": ["#ff0000", "#00ff00", "#0000ff", "#ffff00"],
        "atlases": [{"name": "a", "frames": [
          {"n": "fx.00{i}.png", "r": [1, 3], "f": "%02d", "s": [8, 8], "t": "n{i}", "p": {"dots": "{i}"}}]}]})",
                        &error))
        << error;
    ASSERT_EQ(m.frameNames(),
              (std::vector<std::string>{"fx.0001.png", "fx.0002.png", "fx.0003.png"}));
    const assets::PictureDesc* f = m.frame("fx.0002.png");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->label, "n2");
    EXPECT_EQ(f->number("dots"), 2);
    // Counted from zero within the range, so the picture numbered 2 is frame 1 of 3.
    EXPECT_EQ(f->frame, 1);
    EXPECT_EQ(f->frames, 3);
    // The text doesn't mention trim, so this pins the default.
    EXPECT_TRUE(m.atlases()[0].trim);
}

TEST(Manifest, AnAtlasMayKeepItsFramesWhole) {
    assets::Manifest m;
    std::string error;
    ASSERT_TRUE(m.parse(R"({"seat_colours": ["#ff0000", "#00ff00", "#0000ff", "#ffff00"],
        "atlases": [{"name": "a", "trim": false, "frames": [{"n": "x.png", "s": [8, 8]}]},
                    {"name": "b", "frames": [{"n": "y.png", "s": [8, 8]}]}]})",
                        &error))
        << error;
    // The setting belongs to one atlas: turning it off for the first leaves the second at its
    // default.
    EXPECT_FALSE(m.atlases()[0].trim);
    EXPECT_TRUE(m.atlases()[1].trim);
    // The lobby's bottom bar is drawn scaled.
    EXPECT_FALSE(builtManifest().atlasOf("ui_main_head_frame.png")->trim);
}

TEST(Manifest, EveryPictureHasADrawingOfItsOwn) {
    for (const auto& a : builtManifest().atlases())
        for (const auto& f : a.frames)
            EXPECT_TRUE(assets::FramePainter::knows(f.kind)) << f.name << ": " << f.kind;
    for (const auto& f : builtManifest().files())
        EXPECT_TRUE(assets::FramePainter::knows(f.kind)) << f.name;
    // Shows that knows() can answer no; if it accepted everything, the loops above would prove
    // nothing.
    EXPECT_FALSE(assets::FramePainter::knows("no such kind"));
}

TEST(Manifest, PicturesTheScreensLabelThemselvesCarryNoText) {
    // The room writes its number where the backdrop would put a title; every screen that shows
    // a big card picture writes the card's name beside it.
    std::vector<std::string> names = {"ui_room_bg.png", "card10101.png", "card10102.png",
                                      "card10201.png",  "card10202.png", "card10301.png",
                                      "card10302.png"};
    // The same range as the "card%d.png" row in the sequence test, so the two change together.
    for (int i = 1; i <= 37; ++i)
        names.push_back("card" + std::to_string(i) + ".png");
    // A figure on the road is mirrored when it turns: its name is written beside it.
    for (const char* npc : {"luzhang.0001.png", "equan.0001.png", "fushen_front.0001.png",
                            "fushen_back.0001.png", "baoxiang.0001.png"})
        names.push_back(npc);
    for (const std::string& name : names) {
        const assets::PictureDesc* p = builtManifest().frame(name);
        ASSERT_NE(nullptr, p) << name;
        EXPECT_EQ("", p->label) << name;
    }
}
