// Houses on a small fixture board: every house event of the server, levels, merged lots, closed
// streets, double prices, hotel stays, lots the board does not have, the build dialog and the
// house's info card.
#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "engine/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/DigitText.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "game/BuildHouse.h"
#include "game/CGameMap.h"
#include "game/CHero.h"
#include "game/CHouse.h"
#include "game/CHouseTitle.h"
#include "support/Png.h"

namespace fs = std::filesystem;

namespace {

using engine::Vec2;

// A road along y at x = 0 and six lots beside it: three 1x1 lots facing north on street 0
// (lots 0-2), a 2x2 and a 3x3 lot on street 1 (lots 3, 4) and a lot that does not exist (5).
Terminal::GameMap fixtureBoard() {
    // Pointers between grids are indexes: a road grid's neighbours are positions in rgrids and its
    // house is a position in hgrids, with -1 for none. The tests rely on these positions, so
    // adding or reordering grids here shifts the lot numbers they use.
    Terminal::GameMap map;
    map.set_pic("map1.png");
    map.set_width(2000);
    map.set_height(1200);
    // Road y serves lot lotOf[y]. Road 5 serves none, which gives the tests a road grid that is on
    // the board but has no lot beside it.
    const int lotOf[] = {0, 1, 2, 3, 4, -1};
    for (int y = 0; y < 6; ++y) {
        auto* r = map.add_rgrids();
        r->set_x(0);
        r->set_y(y * 2);
        r->set_north(-1);
        r->set_south(-1);
        // East leads to the next road and west to the one before, so the six grids form an open
        // chain 0 to 5 whose two ends have -1 on the outer side.
        r->set_east(y < 5 ? y + 1 : -1);
        r->set_west(y > 0 ? y - 1 : -1);
        r->set_house(lotOf[y]);
        r->set_street(y < 3 ? 0 : 1);
    }
    struct Lot {
        int id, x, y, dir, street;
        bool valid;
    };
    // The id is the lot's size kind: 100 is 1x1, 200 is 2x2 and 300 is 3x3. Only lots 0 to 4 are
    // valid, so a freshly opened board has five houses although it lists six lots.
    const Lot lots[] = {{100, 1, 0, 1, 0, true}, {100, 1, 1, 1, 0, true},
                        {100, 1, 2, 1, 0, true}, {200, 2, 4, 2, 1, true},
                        {300, 3, 7, 2, 1, true}, {100, 1, 10, 2, 1, false}};
    for (const Lot& l : lots) {
        auto* h = map.add_hgrids();
        h->set_id(l.id);
        h->set_x(l.x);
        h->set_y(l.y);
        h->set_dir(l.dir);
        // The empty lot's price follows from the size: 200, 400 and 600 for the three kinds. The
        // info card test expects the 600 of lot 4.
        h->set_eprice(l.id * 2);
        h->set_street(l.street);
        h->set_valid(l.valid);
    }
    auto* s0 = map.add_streets();
    for (int i : {0, 1, 2}) {
        s0->add_rgrid_idxs(i);
        s0->add_hgrid_idxs(i);
    }
    // Street 1 lists roads 3 to 5 but only lots 3 and 4, because road 5 belongs to the street
    // while lot 5 is not valid.
    auto* s1 = map.add_streets();
    for (int i : {3, 4}) {
        s1->add_rgrid_idxs(i);
        s1->add_hgrid_idxs(i);
    }
    s1->add_rgrid_idxs(5);
    return map;
}

// One house event record as the control core makes it.
json::Ptr houseEvent(int sub, int housePos, int seat = 0) {
    // Each number the tests may change starts at 0, so a test sets just the fields its event
    // needs. The two fields that some events carry in addition, on_domain and params, are absent
    // here and must be added rather than replaced.
    json::Ptr e = json::newObject();
    json::addInt(e.get(), "myseat", 0);
    json::addInt(e.get(), "event", 7);
    // As the tests use them: 1 buys the lot, 2 asks for the build dialog, 3 builds, 4 changes the
    // level, 5 and 6 are rent received and paid, 7 replaces the house, 8 changes the price, 9
    // reopens a street and 10 demolishes.
    json::addInt(e.get(), "sub_event", sub);
    json::addInt(e.get(), "house_pos", housePos);
    json::addInt(e.get(), "seat", seat);
    for (const char* key :
         {"param", "to_seat", "add_gem", "cur_gem", "add_cash", "cur_cash", "road_pos",
          "house_type", "house_lev", "house_price", "rounds", "game_secs", "efid"})
        json::addInt(e.get(), key, 0);
    return e;
}

// The key must already be in the record, since cJSON's replace swaps an existing item and does not
// add a missing one.
void set(json::Ptr& e, const char* key, int value) {
    cJSON_ReplaceItemInObject(e.get(), key, cJSON_CreateNumber(value));
}

// The caller owns the list. Where it becomes part of an event it is handed over with release(),
// because a cJSON object frees its items itself and a second owner would free them twice.
json::Ptr numbers(const std::vector<int>& values) {
    json::Ptr list = json::newArray();
    for (int v : values)
        cJSON_AddItemToArray(list.get(), cJSON_CreateNumber(v));
    return list;
}

// Each test starts on a newly opened fixture board with seat 0 as the local seat, so lots begin
// empty and without an owner. Most tests feed server-like events through play() and then read the
// houses; the others call the house or the scene directly.
class Houses : public GameSceneFixture {
  protected:
    void SetUp() override {
        GameSceneFixture::SetUp();
        // The local seat agrees with the "myseat" of houseEvent. A build request for this seat
        // opens the dialog, one for another seat does not.
        CGameControl::instance()->role().setSeat(0);
        ASSERT_NE(nullptr, openOn(fixtureBoard()));
    }

    // Plays a list of events as the scene does with a 1403.
    void play(std::vector<json::Ptr> events) {
        // The records are moved into one list that lives until the end of this call; the scene is
        // given a bare pointer to it and does not own it.
        json::Ptr list = json::newArray();
        for (json::Ptr& e : events)
            json::pushItem(list.get(), std::move(e));
        m_game->showEvents(list.get());
    }
    // The vector is filled with push_back because a braced initializer list could only copy its
    // elements, and the record is handed over by move.
    void play(json::Ptr e) {
        std::vector<json::Ptr> one;
        one.push_back(std::move(e));
        play(std::move(one));
    }
    // Gives null for a lot without a house: one off the board, lot 5, or one swallowed by a merge.
    // The scene owns the house, so look the lot up again after a merge or after opening another
    // board.
    CHouse* lot(int pos) const {
        const auto it = m_game->houses().find(pos);
        return it == m_game->houses().end() ? nullptr : it->second.get();
    }
    // Rises step by step like any level change that is not quiet: a house built at level 2 on an
    // empty lot shows level 1 first and level 2 about a second later.
    void build(int pos, int type, int lev, int price) {
        json::Ptr e = houseEvent(3, pos);
        set(e, "house_type", type);
        set(e, "house_lev", lev);
        set(e, "house_price", price);
        play(std::move(e));
    }
    void level(int pos, int lev, int price = 0) {
        json::Ptr e = houseEvent(4, pos);
        set(e, "house_lev", lev);
        set(e, "house_price", price);
        play(std::move(e));
    }
    // Seat `seat` pays `cash` at the hotel on `pos` and stays `rounds`.
    void payHotel(int pos, int seat, int cash, int rounds) {
        // The house type is what makes this payment a hotel stay: the same event with a normal
        // house only blinks the lots. A cash of 0 starts no stay either.
        json::Ptr e = houseEvent(6, pos, seat);
        set(e, "add_cash", cash);
        set(e, "house_type", CHouse::TYPE_HOTEL);
        set(e, "param", rounds);
        play(std::move(e));
    }
    // Effects of `kind` under `parent`.
    static int effects(const engine::Node* parent, int kind) {
        // Only direct children count, so the parent matters: level effects hang on the house,
        // ownership effects on the background layer and the hotel stay effect on the UI layer.
        int n = 0;
        for (const engine::Node* c : parent->children())
            if (auto* a = dynamic_cast<const CMyAnimation*>(c); a && a->kind() == kind) ++n;
        return n;
    }
};

// Lot 3 is the 2x2 one, so its picture names and its domain picture must carry that size.
TEST_F(Houses, BoughtLotTakesTheOwnersColourDomainAndEffect) {
    CHouse* h = lot(3);
    ASSERT_NE(nullptr, h);
    // The "x" in the marker's name stands where the seat number goes once the lot has an owner.
    EXPECT_EQ("seatx_2x2.png", h->groundMarker()->frameName());
    EXPECT_EQ("empty_2x2_lev0.png", h->pictureName());
    json::Ptr e = houseEvent(1, 3, 2);
    set(e, "on_domain", 0);
    json::addInt(e.get(), "on_domain", 303);
    play(std::move(e));
    EXPECT_EQ(2, h->owner());
    EXPECT_EQ("seat2_2x2.png", h->groundMarker()->frameName());
    engine::Sprite* domain = h->domainMarker();
    ASSERT_NE(nullptr, domain);
    // The picture's name joins the domain and the size kind: 303 on a 200 lot gives
    // item_303_200.png. The tag keeps the domain number alone.
    EXPECT_EQ("item_303_200.png", domain->frameName());
    EXPECT_EQ(303, domain->tag());
    EXPECT_EQ(Vec2(0, 0), domain->anchor());
    // The offset is looked up by domain and size kind and counts from the lot's centre to the
    // picture's lower left corner, which is why the anchor above must be (0, 0).
    const CfgOffset off = CGameCfg::instance()->domainOffset(303, 200);
    EXPECT_EQ(h->centre() + Vec2(off.x, off.y), domain->position());
    // Owner 2 on a 2x2 lot: ownership effect 8, in the middle of the lot.
    EXPECT_EQ(1, effects(m_game->backgroundLayer(), 8));

    // A buyer without a domain puts none on the lot.
    json::Ptr plain = houseEvent(1, 0, 0);
    json::addInt(plain.get(), "on_domain", 0);
    play(std::move(plain));
    EXPECT_EQ("seat0_1x1.png", lot(0)->groundMarker()->frameName());
    EXPECT_EQ(nullptr, lot(0)->domainMarker());
}

// The dialog goes away in two ways. Here it is the server's built event that removes it, with OK
// never pressed; the OK button has its own test below.
TEST_F(Houses, BuildDialogForTheLocalSeatOnlyAndTheBuiltHouseClosesIt) {
    json::Ptr other = houseEvent(2, 0, 2);
    set(other, "param", 100);
    play(std::move(other));
    EXPECT_EQ(nullptr, m_game->child(BuildHouse::kName));

    // For this event param is the size kind of the lot, which decides the houses on offer: 100
    // gives the normal house and the chain.
    json::Ptr mine = houseEvent(2, 0, 0);
    set(mine, "param", 100);
    play(std::move(mine));
    auto* dlg = dynamic_cast<BuildHouse*>(m_game->child(BuildHouse::kName));
    ASSERT_NE(nullptr, dlg);
    EXPECT_EQ(BuildHouse::kZOrder, dlg->zOrder());
    m_driver.step(1);
    ASSERT_NE(nullptr, dlg->option(0));
    ASSERT_NE(nullptr, dlg->option(1));
    EXPECT_EQ(nullptr, dlg->option(2));
    EXPECT_EQ(0, dlg->chosen());
    // The options work like radio buttons: the chosen box is selected and disabled, so a second
    // tap on it cannot clear it, and choosing another box swaps both states.
    EXPECT_TRUE(dlg->option(0)->selected());
    EXPECT_FALSE(dlg->option(0)->enabled());
    EXPECT_EQ("ui_build_house_100.png", dlg->tip()->frameName());
    EXPECT_EQ(Vec2(0, -224), dlg->okButton()->position());

    m_driver.tapNode(dlg->option(1));
    EXPECT_EQ(1, dlg->chosen());
    EXPECT_TRUE(dlg->option(1)->selected());
    EXPECT_FALSE(dlg->option(1)->enabled());
    EXPECT_FALSE(dlg->option(0)->selected());
    EXPECT_TRUE(dlg->option(0)->enabled());
    EXPECT_EQ("ui_build_house_100s.png", dlg->tip()->frameName());
    // Tapping the chosen box again cannot unchoose it.
    m_driver.tapNode(dlg->option(1));
    EXPECT_TRUE(dlg->option(1)->selected());

    build(0, CHouse::TYPE_CHAIN, 1, 400);
    EXPECT_EQ(nullptr, m_game->child(BuildHouse::kName));
    EXPECT_EQ("chain_1x1_lev1.png", lot(0)->pictureName());
    EXPECT_EQ(400, lot(0)->price());
}

// The second option depends on the size: a chain on 1x1, a hotel on 2x2 and none on 3x3. A size
// with no options, such as 400, yields no dialog at all, so callers must expect null from
// create().
TEST_F(Houses, BuildOptionsBySize) {
    struct Case {
        int size;
        std::vector<std::string> pictures;
    } cases[] = {
        {100, {"normal_1x1_lev1.png", "chain_1x1_lev1.png"}},
        {200, {"normal_2x2_lev1.png", "hotel_2x2_lev1.png"}},
        {300, {"normal_3x3_lev1.png"}},
        {400, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        BuildHouse* dlg = BuildHouse::create(c.size);
        if (c.pictures.empty()) {
            EXPECT_EQ(nullptr, dlg);
            continue;
        }
        ASSERT_NE(nullptr, dlg);
        // The dialog is not added to a scene here, so this reference keeps it alive while its
        // options are checked.
        engine::RefPtr<BuildHouse> keep(dlg);
        for (std::size_t i = 0; i < c.pictures.size(); ++i) {
            ASSERT_NE(nullptr, dlg->option(static_cast<int>(i)));
            auto* picture =
                dynamic_cast<engine::Sprite*>(dlg->option(static_cast<int>(i))->child("HOUSE"));
            ASSERT_NE(nullptr, picture);
            EXPECT_EQ(c.pictures[i], picture->frameName());
        }
        // Asking for one option past the last must give null: index 2 for the first two sizes and
        // index 1 for 3x3.
        EXPECT_EQ(nullptr, dlg->option(static_cast<int>(c.pictures.size())));
    }
}

TEST_F(Houses, TheDialogTakesEveryTouchUntilOkClosesIt) {
    json::Ptr mine = houseEvent(2, 3, 0);
    set(mine, "param", 200);
    play(std::move(mine));
    auto* dlg = dynamic_cast<BuildHouse*>(m_game->child(BuildHouse::kName));
    ASSERT_NE(nullptr, dlg);
    m_driver.step(1);
    m_driver.tapNode(dlg->option(1));
    EXPECT_EQ("ui_build_house_200s.png", dlg->tip()->frameName());
    // The board under the dialog takes no touch while it is open.
    lot(0)->setHouseType(CHouse::TYPE_NORMAL);
    lot(0)->setHouseLev(1, false);
    // The house's position is in the background layer's coordinates while tap() wants a point on
    // the screen, hence the conversion. A touch that got through would have put an info card on
    // the UI layer.
    m_driver.tap(m_game->backgroundLayer()->toWorldSpace(lot(0)->position() + Vec2(50, 40)));
    EXPECT_EQ(nullptr, m_game->uiLayer()->child(CHouseTitle::kName));
    // The ask itself reaches the real server in the houses end-to-end test.
    m_driver.tapNode(dlg->okButton());
    // OK closes the dialog at once, without waiting for the server's built event.
    EXPECT_EQ(nullptr, m_game->child(BuildHouse::kName));
}

TEST_F(Houses, LevelsOneToFiveThenTheTopBouncesInPlace) {
    build(1, CHouse::TYPE_NORMAL, 1, 200);
    CHouse* h = lot(1);
    EXPECT_EQ("normal_1x1_lev1.png", h->pictureName());
    for (int lev = 2; lev <= 5; ++lev) {
        // A rise by one level happens within the call, so level, picture and price can be read
        // without a frame passing. The price runs 400, 500, 600, 700.
        level(1, lev, 200 + 100 * lev);
        EXPECT_EQ(lev, h->level());
        EXPECT_EQ("normal_1x1_lev" + std::to_string(lev) + ".png", h->pictureName());
        EXPECT_EQ(200 + 100 * lev, h->price());
        // No frame passes between the levels, so effects from earlier rises can still hang on the
        // house; hence at least one and not exactly one.
        EXPECT_GE(effects(h, CMyAnimation::ANI_HOUSE_UP), 1);
    }
    // Level 5 again: it cannot rise, so it must not come down either.
    level(1, 5, 700);
    // Setting an equal level normally goes up one and comes back down after a pause of about a
    // second. At level 5 the way up is blocked, so a way down that still ran would leave the house
    // on 4. These 70 frames outlast the pause.
    m_driver.step(70);
    EXPECT_EQ(5, h->level());
    // levelUp on level 5 or on an empty lot does nothing.
    h->levelUp();
    EXPECT_EQ(5, h->level());
    lot(2)->levelUp();
    EXPECT_EQ(0, lot(2)->level());
    EXPECT_EQ("empty_1x1_lev0.png", lot(2)->pictureName());
}

// A change that is not quiet makes one step at once and settles after a pause. From 1 to 5 the
// house shows 2, then 5; from 3 to 3 it shows 4, then 3; from 4 to 1 it goes to 3 and stays there.
// A quiet change goes straight to the level, and a level outside 0-5 changes nothing.
TEST_F(Houses, SetHouseLevSteps) {
    struct Case {
        const char* what;
        int from;
        int to;
        bool quiet;
        int right;  // level at once
        int later;  // level after the pause
    } cases[] = {
        {"equal bounces up and back", 3, 3, false, 4, 3},
        {"equal and quiet stays", 3, 3, true, 3, 3},
        {"quiet jumps straight there", 1, 4, true, 4, 4},
        {"quiet down straight there", 5, 2, true, 2, 2},
        {"four up lands on the level", 1, 5, false, 2, 5},
        {"one up", 2, 3, false, 3, 3},
        {"two up: twice, a second apart", 1, 3, false, 2, 3},
        {"lower: one down only", 4, 1, false, 3, 3},
        {"outside 0-5 ignored", 2, 6, false, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHouse* h = lot(4);
        // This must come before the loops: the lot starts empty and levelUp does nothing on an
        // empty lot, so the first loop would never end.
        h->setHouseType(CHouse::TYPE_NORMAL);
        // Step by step to the starting level, with no pause pending.
        while (h->level() < c.from)
            h->levelUp();
        // No case starts below 1, which matters because stepping down from 1 would empty the lot
        // and lose the type just set.
        while (h->level() > c.from)
            h->levelDown();
        m_driver.step(70);
        ASSERT_EQ(c.from, h->level());
        h->setHouseLev(c.to, c.quiet);
        EXPECT_EQ(c.right, h->level());
        // The pause is caught from both sides: after 30 frames the first level must still stand,
        // and after 35 more, 65 in all, the final one must have come.
        m_driver.step(30);
        EXPECT_EQ(c.right, h->level());
        m_driver.step(35);
        EXPECT_EQ(c.later, h->level());
        // The 300 is the size kind of lot 4, whose picture has to follow the final level and not
        // the one shown in between.
        EXPECT_EQ(CHouse::pictureOf(CHouse::TYPE_NORMAL, 300, c.later), h->pictureName());
    }
}

TEST_F(Houses, LevelDownFromOneLeavesAnEmptyOwnedLot) {
    // The lot is bought first so that there is an owner to keep. Losing the last level removes the
    // house but not the ownership, unlike the demolish event, which clears both.
    play(houseEvent(1, 2, 0));
    build(2, CHouse::TYPE_NORMAL, 1, 200);
    CHouse* h = lot(2);
    h->levelDown();
    EXPECT_EQ(CHouse::TYPE_EMPTY, h->type());
    EXPECT_EQ(0, h->level());
    EXPECT_EQ("empty_1x1_lev0.png", h->pictureName());
    EXPECT_EQ("seat0_1x1.png", h->groundMarker()->frameName());
    EXPECT_EQ(1, effects(h, CMyAnimation::ANI_HOUSE_DOWN));
    // Nothing below level 0.
    h->levelDown();
    EXPECT_EQ(0, h->level());
}

TEST_F(Houses, ReplacedHouseSetsItsLevelQuietlyAndPriceChanges) {
    build(3, CHouse::TYPE_NORMAL, 1, 800);
    // The level goes from 1 to 2 without the step effects or the pause, so everything is checked
    // with no frames run.
    json::Ptr e = houseEvent(7, 3);
    set(e, "house_type", CHouse::TYPE_HOTEL);
    set(e, "house_lev", 2);
    set(e, "house_price", 1000);
    play(std::move(e));
    CHouse* h = lot(3);
    EXPECT_EQ(CHouse::TYPE_HOTEL, h->type());
    EXPECT_EQ(2, h->level());
    EXPECT_EQ("hotel_2x2_lev2.png", h->pictureName());
    EXPECT_EQ(1000, h->price());
    // The record's level and type are still 0 here. A price event must take the price alone, and
    // the level check at the end shows that the hotel keeps its 2.
    json::Ptr price = houseEvent(8, 3);
    set(price, "house_price", 1500);
    play(std::move(price));
    EXPECT_EQ(1500, h->price());
    EXPECT_EQ(2, h->level());
}

TEST_F(Houses, DemolishedLotsLoseOwnerColourAndDomain) {
    // Lot 0 is bought with a domain and built on, lot 1 is bought with a domain but left empty, so
    // the demolition is checked on both kinds of owned lot.
    json::Ptr bought = houseEvent(1, 0, 2);
    json::addInt(bought.get(), "on_domain", 301);
    play(std::move(bought));
    build(0, CHouse::TYPE_NORMAL, 1, 200);
    json::Ptr bought2 = houseEvent(1, 1, 2);
    json::addInt(bought2.get(), "on_domain", 301);
    play(std::move(bought2));
    ASSERT_NE(nullptr, lot(1)->domainMarker());
    json::Ptr e = houseEvent(10, 0);
    // The lots to clear come from this list, not from house_pos. Lot 99 is not on the board and
    // must be passed over without harm to the other two.
    cJSON_AddItemToObject(e.get(), "params", numbers({0, 1, 99}).release());
    play(std::move(e));
    for (int p : {0, 1}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(-1, lot(p)->owner());
        EXPECT_EQ(CHouse::TYPE_EMPTY, lot(p)->type());
        EXPECT_EQ("seatx_1x1.png", lot(p)->groundMarker()->frameName());
        EXPECT_EQ("empty_1x1_lev0.png", lot(p)->pictureName());
        EXPECT_EQ(nullptr, lot(p)->domainMarker());
    }
    // Demolished keeping the owner (news): the colour stays.
    play(houseEvent(1, 2, 2));
    build(2, CHouse::TYPE_NORMAL, 3, 400);
    // With false the owner stays and only the house goes: the marker keeps seat 2's colour while
    // the level falls from its built state to 0.
    lot(2)->floorHouse(false);
    EXPECT_EQ(2, lot(2)->owner());
    EXPECT_EQ("seat2_1x1.png", lot(2)->groundMarker()->frameName());
    EXPECT_EQ(0, lot(2)->level());
}

TEST_F(Houses, LotsNotOnTheBoardAreLoggedAndTheRestOfTheListPlays) {
    engine::LogCapture log;
    std::vector<json::Ptr> list;
    // One position past the end, one below zero, one on the board but not valid, and one far out.
    // Each gets a purchase and a level event, since both have to look the lot up.
    for (int pos : {99, -1, 5, 1000000}) {
        json::Ptr e = houseEvent(1, pos, 0);
        list.push_back(std::move(e));
        json::Ptr lev = houseEvent(4, pos, 0);
        set(lev, "house_lev", 3);
        list.push_back(std::move(lev));
    }
    json::Ptr seat = houseEvent(1, 1, 7);
    list.push_back(std::move(seat));
    list.push_back(houseEvent(1, 0, 2));
    // For this event param is the street's index. The board has streets 0 and 1, so 42 names none.
    json::Ptr street = houseEvent(9, 0);
    set(street, "param", 42);
    list.push_back(std::move(street));
    json::Ptr type = houseEvent(3, 1);
    set(type, "house_type", 9);
    list.push_back(std::move(type));
    // All records go in one list on purpose: if a bad one stopped the playing, the valid purchase
    // of lot 0 behind the bad lots and the bad seat would be lost and the last check would fail.
    play(std::move(list));
    EXPECT_TRUE(log.contains("lot 99 has no house")) << log.text();
    EXPECT_TRUE(log.contains("lot -1 has no house")) << log.text();
    EXPECT_TRUE(log.contains("lot 5 has no house")) << log.text();
    EXPECT_TRUE(log.contains("seat 7 is outside 0-3")) << log.text();
    EXPECT_TRUE(log.contains("house type 9")) << log.text();
    // Lot 1 was named by two bad events, a purchase by seat 7 and a building of type 9. Neither
    // may leave a trace.
    EXPECT_EQ(-1, lot(1)->owner());
    EXPECT_EQ(CHouse::TYPE_EMPTY, lot(1)->type());
    // The valid event after the bad ones still played.
    EXPECT_EQ(2, lot(0)->owner());
}

// The first lot in the list grows and the others vanish into it. Lot 0 lies at y 0, and its grid
// moves to -1 for a 2x2 and to -2 for a 3x3, so that the larger square covers the lots it took in.
TEST_F(Houses, MergeTwoAndThreeLots) {
    struct Case {
        std::vector<int> positions;
        int size;
        int y;
        std::vector<int> gone;
    } cases[] = {
        {{0, 1}, 200, -1, {1}},
        {{0, 1, 2}, 300, -2, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // A merge changes the board held by the control core as well as the scene, so each case
        // starts from a new copy of the fixture.
        CGameControl::instance()->setPendingGameMap(fixtureBoard());
        ASSERT_NE(nullptr, openOn(fixtureBoard()));
        // Only the first lot is bought; the merged lot must keep this owner, which the marker's
        // seat0 name shows.
        play(houseEvent(1, 0, 0));
        json::Ptr list = numbers(c.positions);
        m_game->playMergeHouse(list.get());
        const CGameMap& board = CGameControl::instance()->board();
        CHouse* f = lot(0);
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(c.size, f->sizeKind());
        EXPECT_EQ(c.size, board.houseGrid(0)->id);
        EXPECT_EQ(c.y, board.houseGrid(0)->y);
        const std::string n = std::to_string(c.size / 100);
        EXPECT_EQ("seat0_" + n + "x" + n + ".png", f->groundMarker()->frameName());
        EXPECT_EQ("empty_" + n + "x" + n + "_lev0.png", f->pictureName());
        // The board works out the place again from the changed grid, and both the house and its
        // marker must have moved there.
        const CGameMap::HousePlace place = *board.housePlace(0);
        EXPECT_EQ(place.house, f->position());
        EXPECT_EQ(place.marker, f->groundMarker()->position());
        for (int p : c.gone) {
            EXPECT_EQ(nullptr, lot(p)) << p;
            // The roads beside the vanished lots must now lead to the merged one, or a hero
            // stopping there would look up a lot with no house.
            EXPECT_EQ(0, board.roadGrid(p)->house) << "road " << p << " serves the merged lot";
        }
        std::vector<int> street(board.street(0)->houses);
        // Street 0 had three lots: two are left after the merge of two and one after the merge of
        // three.
        EXPECT_EQ(3 - c.gone.size(), street.size());
        // Nothing of the gone lots is left on the board.
        int markers = 0;
        // Markers are children of the background layer and not of the house, so they have to be
        // removed separately. Counting the sprites whose name begins with "seat" finds any left
        // behind: 4 houses and 4 markers after the first case, 3 of each after the second.
        for (engine::Node* node : m_game->backgroundLayer()->children())
            if (auto* s = dynamic_cast<engine::Sprite*>(node);
                s && s->frameName().rfind("seat", 0) == 0)
                ++markers;
        EXPECT_EQ(static_cast<int>(m_game->houses().size()), markers);
    }
}

// The first entry is the lot that would grow, so if it is unusable nothing merges, even when a
// good lot follows. Later entries that repeat or name no house are skipped: {0, 1, 0, 1, 99, -3,
// 5} comes down to lots 0 and 1, a 2x2, with 4 of the 5 houses left. A list with only one distinct
// lot merges nothing.
TEST_F(Houses, MergeListsThatNameNothingUsable) {
    struct Case {
        const char* what;
        std::vector<int> positions;
        int size;  // of lot 0 after
        std::size_t houses;
    } cases[] = {
        {"empty", {}, 100, 5},
        {"first has no house", {5, 0}, 100, 5},
        {"first out of range", {99, 0}, 100, 5},
        {"first repeated", {0, 0}, 100, 5},
        {"repeats and unknown lots skipped", {0, 1, 0, 1, 99, -3, 5}, 200, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGameControl::instance()->setPendingGameMap(fixtureBoard());
        ASSERT_NE(nullptr, openOn(fixtureBoard()));
        json::Ptr list = numbers(c.positions);
        m_game->playMergeHouse(list.get());
        ASSERT_NE(nullptr, lot(0));
        EXPECT_EQ(c.size, lot(0)->sizeKind());
        EXPECT_EQ(c.size, CGameControl::instance()->board().houseGrid(0)->id);
        EXPECT_EQ(c.houses, m_game->houses().size());
    }
}

TEST_F(Houses, StreetClosedAndReopened) {
    m_game->shutdownStreet(0);
    m_driver.step(5);
    for (int p : {0, 1, 2})
        EXPECT_NE(nullptr, lot(p)->child(CHouse::kShutdown)) << p;
    for (int p : {3, 4})
        EXPECT_EQ(nullptr, lot(p)->child(CHouse::kShutdown)) << p;
    // Closed twice: one seal.
    lot(0)->shutdown();
    // Each comparison adds 1 for a child with the seal's name, so a second seal from the repeated
    // call would make this 2.
    int seals = 0;
    for (engine::Node* c : lot(0)->children())
        seals += c->name() == CHouse::kShutdown;
    EXPECT_EQ(1, seals);
    // The seal stays on its last frame.
    m_driver.step(200);
    EXPECT_NE(nullptr, lot(1)->child(CHouse::kShutdown));

    // The 0 set as param names street 0 here; it is not a flag.
    json::Ptr open = houseEvent(9, 0);
    set(open, "param", 0);
    play(std::move(open));
    for (int p : {0, 1, 2})
        EXPECT_EQ(nullptr, lot(p)->child(CHouse::kShutdown)) << p;
}

// The doubling may be announced more than once for a lot, and only one effect may hang on it. The
// effect has no end of its own: it is still there after 200 frames.
TEST_F(Houses, DoublePriceShowsOnceAndStays) {
    CHouse* h = lot(3);
    h->doublePrice();
    h->doublePrice();
    int n = 0;
    for (engine::Node* c : h->children())
        n += c->name() == CHouse::kDoublePrice;
    EXPECT_EQ(1, n);
    auto* effect = dynamic_cast<CMyAnimation*>(h->child(CHouse::kDoublePrice));
    ASSERT_NE(nullptr, effect);
    EXPECT_EQ(CMyAnimation::kDoublePrice, effect->kind());
    EXPECT_EQ(h->centre(), effect->position());
    m_driver.step(200);
    EXPECT_NE(nullptr, h->child(CHouse::kDoublePrice));
}

TEST_F(Houses, RentBlinksTheLotsCounted) {
    play(houseEvent(1, 0, 2));
    play(houseEvent(1, 1, 2));
    json::Ptr received = houseEvent(5, 0, 2);
    set(received, "add_cash", 60);
    set(received, "cur_cash", 5060);
    // The payer's event carries the lots that counted towards the rent, and these are the ones to
    // blink. Lot 77 is not on the board and is ignored.
    json::Ptr paid = houseEvent(6, 0, 0);
    set(paid, "add_cash", 60);
    set(paid, "cur_cash", 4940);
    set(paid, "house_type", CHouse::TYPE_NORMAL);
    cJSON_AddItemToObject(paid.get(), "params", numbers({0, 1, 77}).release());
    std::vector<json::Ptr> list;
    list.push_back(std::move(paid));
    list.push_back(std::move(received));
    play(std::move(list));
    // Lot 0 is named by the payment and by the receipt, yet exactly one blink may run on its
    // marker.
    EXPECT_EQ(1u, lot(0)->groundMarker()->runningActionCount());
    EXPECT_EQ(1u, lot(1)->groundMarker()->runningActionCount());
    EXPECT_EQ(0u, lot(2)->groundMarker()->runningActionCount());
    // No hotel: nobody stays anywhere.
    EXPECT_EQ(0, effects(m_game->uiLayer(), CMyAnimation::kHotelStay));
    // Blinking switches the marker on and off, so once it is over the marker must have ended
    // visible, or the lot would seem to have lost its owner.
    m_driver.step(125);
    EXPECT_EQ(0u, lot(0)->groundMarker()->runningActionCount());
    EXPECT_TRUE(lot(0)->groundMarker()->visible());
}

TEST_F(Houses, HotelStayCountsDownAndTheGuestLeaves) {
    CHero* guest = CHero::create(101, 0);
    m_game->addHero(2, guest);
    build(3, CHouse::TYPE_HOTEL, 2, 800);
    payHotel(3, 2, 240, 2);
    // The stay comes in two stages: first an effect on the UI layer, and when that is through, the
    // marker on the hotel. Right after the payment there is no marker yet.
    EXPECT_EQ(1, effects(m_game->uiLayer(), CMyAnimation::kHotelStay));
    CHouse* hotel = lot(3);
    EXPECT_EQ(nullptr, hotel->stayMarker(2));
    ASSERT_TRUE(m_driver.runUntil([&] { return hotel->stayMarker(2) != nullptr; }, 400));
    // The guest is hidden while the marker stands for it, and must be shown again by whatever
    // removes the marker.
    EXPECT_FALSE(guest->visible());
    engine::Sprite* marker = hotel->stayMarker(2);
    EXPECT_EQ("seat_state9_seat2.png", marker->frameName());
    // With its anchor at the bottom middle, the marker stands upright on the middle of the roof.
    EXPECT_EQ(hotel->roofMiddle(), marker->position());
    EXPECT_EQ(Vec2(0.5f, 0), marker->anchor());
    auto* number = dynamic_cast<engine::ui::DigitText*>(marker->child(CHouse::kStayNumber));
    ASSERT_NE(nullptr, number);
    EXPECT_EQ("2", number->string());
    EXPECT_EQ(CHouse::kStayDigits, number->charMap());
    // The counter follows the server's countdown at the road grid beside the hotel.
    m_game->quitHotel(2, 1, 3);
    EXPECT_EQ("1", number->string());
    EXPECT_FALSE(guest->visible());
    // No rounds left ends the stay: the marker goes and the guest is seen again. The last argument
    // is a road grid, and road 3 is the one that serves lot 3.
    m_game->quitHotel(2, 0, 3);
    EXPECT_EQ(nullptr, hotel->stayMarker(2));
    EXPECT_TRUE(guest->visible());
    // A road grid that is not on the board, or serves no lot: nothing.
    m_game->quitHotel(2, 0, 55);
    // Road 5 is on the board but its lot is -1, so the hotel cannot be found through it; 55 is not
    // a road grid at all.
    m_game->quitHotel(2, 0, 5);
}

TEST_F(Houses, HotelStayOfNoRoundsShowsTheGuestASecondLater) {
    CHero* guest = CHero::create(101, 0);
    m_game->addHero(0, guest);
    build(4, CHouse::TYPE_HOTEL, 1, 1200);
    payHotel(4, 0, 360, 0);
    CHouse* hotel = lot(4);
    ASSERT_TRUE(m_driver.runUntil([&] { return hotel->stayMarker(0) != nullptr; }, 400));
    EXPECT_FALSE(guest->visible());
    auto* number =
        dynamic_cast<engine::ui::DigitText*>(hotel->stayMarker(0)->child(CHouse::kStayNumber));
    ASSERT_NE(nullptr, number);
    EXPECT_EQ("0", number->string());
    // No countdown from the server will end a stay of 0 rounds, so the house ends it itself. The
    // marker must last 55 frames and be gone after 65, which brackets one second.
    m_driver.step(55);
    EXPECT_NE(nullptr, hotel->stayMarker(0));
    m_driver.step(10);
    EXPECT_EQ(nullptr, hotel->stayMarker(0));
    EXPECT_TRUE(guest->visible());
}

TEST_F(Houses, HotelRentPaidWithNothingOrAfterTheGameEndsHidesNobody) {
    CHero* guest = CHero::create(101, 0);
    m_game->addHero(2, guest);
    build(3, CHouse::TYPE_HOTEL, 1, 800);
    // A rent of 0 must not even start the effect, so nothing has to be waited for.
    payHotel(3, 2, 0, 1);
    EXPECT_EQ(0, effects(m_game->uiLayer(), CMyAnimation::kHotelStay));

    payHotel(3, 2, 240, 1);
    // The game ends while the stay effect is still running. The 400 frames are the limit within
    // which the other hotel tests see the marker appear, so its absence here means that it was
    // called off.
    m_game->setGameOver(true);
    m_driver.step(400);
    EXPECT_EQ(nullptr, lot(3)->stayMarker(2));
    EXPECT_TRUE(guest->visible());
}

// ---- the info card ----

class HouseCard : public Houses {};

TEST_F(HouseCard, TouchOnTheHouseShowsItsKindSizeLevelAndPrice) {
    play(houseEvent(1, 3, 0));
    build(3, CHouse::TYPE_HOTEL, 2, 900);
    // Two levels up come a second apart.
    m_driver.step(65);
    CHouse* h = lot(3);
    m_driver.tap(h->toWorldSpace(h->centre()));
    auto* card = dynamic_cast<CHouseTitle*>(m_game->uiLayer()->child(CHouseTitle::kName));
    ASSERT_NE(nullptr, card);
    EXPECT_EQ(engine::Size(200, 200), card->contentSize());
    EXPECT_EQ(Vec2(0, 1), card->anchor());
    EXPECT_EQ(128, card->opacity());
    // The anchor (0, 1) puts the card's top left corner on this point, so the card hangs down and
    // to the right from the house's centre.
    EXPECT_EQ(m_game->uiLayer()->toNodeSpace(h->toWorldSpace(h->centre())), card->position());
    const char* texts[] = {"Name: Hotel", "Size: 2x2", "Level: 2", "Price: 900"};
    // The lines start 8 below the top of the 200 high card and follow 36 apart: 200 - 8 = 192,
    // then 156, 120 and 84.
    const float tops[] = {192, 156, 120, 84};
    for (int i = 0; i < CHouseTitle::kLines; ++i) {
        engine::ui::Text* line = card->line(i);
        ASSERT_NE(nullptr, line) << i;
        EXPECT_EQ(texts[i], line->string());
        EXPECT_EQ(28, line->fontSize());
        EXPECT_EQ(engine::Rgb::green(), line->color());
        EXPECT_EQ(Vec2(8, tops[i]), line->position());
        EXPECT_EQ(Vec2(0, 1), line->anchor());
    }
    // It goes by itself after 1.5 s.
    m_driver.step(80);
    EXPECT_NE(nullptr, m_game->uiLayer()->child(CHouseTitle::kName));
    // Together with the 80 frames above this makes 95, just past the 90 frames that 1.5 s take at
    // 60 a second.
    m_driver.step(15);
    EXPECT_EQ(nullptr, m_game->uiLayer()->child(CHouseTitle::kName));
}

TEST_F(HouseCard, EmptyLotCardAndKindKeys) {
    // The key is the size digit and the type, as in house_1@2 for type 2 on a 100 lot. An empty
    // lot drops the size, so 300 with type 0 gives 0@0.
    EXPECT_EQ("house_0@0", CHouseTitle::kindKey(300, 0));
    EXPECT_EQ("house_1@2", CHouseTitle::kindKey(100, 2));
    EXPECT_EQ("house_3@1", CHouseTitle::kindKey(300, 1));
    CHouse* h = lot(4);
    // The empty lot's picture is its ground, low in the picture.
    ASSERT_TRUE(h->showCardAt(Vec2(h->contentSize().width / 2, 40)));
    auto* card = dynamic_cast<CHouseTitle*>(m_game->uiLayer()->child(CHouseTitle::kName));
    ASSERT_NE(nullptr, card);
    EXPECT_EQ("Name: Empty Lot", card->line(0)->string());
    EXPECT_EQ("Size: 3x3", card->line(1)->string());
    EXPECT_EQ("Level: 0", card->line(2)->string());
    // Nothing was built, so the price is the one the board gave the lot: twice its size kind of
    // 300.
    EXPECT_EQ("Price: 600", card->line(3)->string());
}

TEST_F(HouseCard, OnlyOpaquePixelsInsideThePictureShowACard) {
    CHouse* h = lot(3);
    const engine::Image* image = CGameCfg::instance()->houseImage(h->pictureName());
    ASSERT_NE(nullptr, image);
    ASSERT_FALSE(image->empty());
    // A clear pixel of the picture (its corners are outside the diamond).
    EXPECT_EQ(0, image->alpha(1, 1));
    // A node's y grows upwards while picture rows run downwards, so a point 2.5 below the full
    // height lies near the picture's top left corner.
    EXPECT_FALSE(h->showCardAt(Vec2(2.5f, h->contentSize().height - 2.5f)));
    // This point and the next lie outside the picture, to the left of it and above it. They must
    // be refused before a pixel is looked up there.
    EXPECT_FALSE(h->showCardAt(Vec2(-1, 10)));
    EXPECT_FALSE(h->showCardAt(Vec2(10, h->contentSize().height + 1)));
    EXPECT_EQ(nullptr, m_game->uiLayer()->child(CHouseTitle::kName));
    // A touch elsewhere is still claimed but shows nothing.
    engine::LogCapture log;
    m_driver.tap(Vec2(5, 715));
    EXPECT_EQ(nullptr, m_game->uiLayer()->child(CHouseTitle::kName));
}

TEST_F(HouseCard, CardPixels) {
    CHouse* h = lot(4);
    // The house's centre scrolled to (400, 500), so that the whole card is on the screen.
    engine::ui::ScrollView* root = m_game->root();
    const Vec2 from = h->toWorldSpace(h->centre());
    // The scrolled content is shifted by the distance between where the centre is and where it
    // should be, so the result does not depend on the starting scroll position.
    root->setInnerPosition(root->inner()->position() + Vec2(400, 500) - from);
    m_driver.step(1);
    const Vec2 at = h->toWorldSpace(h->centre());
    ASSERT_NEAR(400, at.x, 0.01);
    ASSERT_NEAR(500, at.y, 0.01);
    // The tap goes to the lot's ground, which is opaque, while the card still appears at the
    // house's centre. The two points differ, so the card is measured from the centre.
    const Vec2 ground = h->toWorldSpace(Vec2(h->contentSize().width / 2, 40));
    const std::string dir = ::testing::TempDir() + "house_card/";
    fs::create_directories(dir);
    ASSERT_TRUE(m_driver.screenshot(dir + "before.png"));
    m_driver.tap(ground);
    ASSERT_NE(nullptr, m_game->uiLayer()->child(CHouseTitle::kName));
    m_driver.step(1);
    ASSERT_TRUE(m_driver.screenshot(dir + "after.png"));
    const ArgbImage before = readArgbPng(dir + "before.png");
    const ArgbImage after = readArgbPng(dir + "after.png");
    ASSERT_EQ(1280, after.w);
    ASSERT_EQ(before.w, after.w);
    ASSERT_EQ(720, after.h);
    // A point outside the picture fails the test and returns 0 instead of reading past the pixel
    // array.
    auto px = [](const ArgbImage& img, int x, int y) {
        EXPECT_TRUE(x >= 0 && y >= 0 && x < img.w && y < img.h) << x << ", " << y;
        if (x < 0 || y < 0 || x >= img.w || y >= img.h) return 0u;
        return img.px[static_cast<std::size_t>(y) * static_cast<std::size_t>(img.w) +
                      static_cast<std::size_t>(x)];
    };
    // The card's top-left corner is the house's centre; y grows downwards in the picture.
    const int left = static_cast<int>(at.x);
    // The screen's y is turned over: a centre at (400, 500) is column 400 and row 720 - 500 = 220,
    // so the card covers columns 400 to 600 and rows 220 to 420.
    const int top = 720 - static_cast<int>(at.y);
    // Bottom-right of the card, clear of its words: the board shows through, half as bright.
    const int cx = left + 190, cy = top + 190;
    const uint32_t was = px(before, cx, cy), now = px(after, cx, cy);
    for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>((was >> shift) & 0xff);
        const int b = static_cast<int>((now >> shift) & 0xff);
        // A dark card at opacity 128 of 255 lets about half of the board through: a channel of 200
        // should come out near 100. The 3 allows for rounding in the blending.
        EXPECT_NEAR(a / 2, b, 3) << std::hex << was << " " << now;
    }
    // Green words on the first line.
    int green = 0;
    for (int y = top + 8; y < top + 40; ++y)
        for (int x = left + 8; x < left + 190; ++x) {
            const uint32_t c = px(after, x, y);
            // Smoothed edges of the letters mix with the background, so only strongly green pixels
            // count, and the limit of 50 is far below the area searched.
            if (((c >> 8) & 0xff) > 200 && ((c >> 16) & 0xff) < 80 && (c & 0xff) < 80) ++green;
        }
    EXPECT_GT(green, 50);
    // Outside the card nothing changed.
    EXPECT_EQ(px(before, left - 20, top + 100), px(after, left - 20, top + 100));
}

// ---- pictures the touch test cannot read as they are ----

// Writes an RGB picture (no alpha) and a file that does not decode over two house pictures,
// in a folder searched before the built resources.
class HousePictures : public Houses {
  protected:
    void SetUp() override {
        // The base fixture is set up directly instead of through Houses, because the pictures and
        // the search path have to be ready before the board is opened and its houses take their
        // pictures.
        GameSceneFixture::SetUp();
        m_dir = ::testing::TempDir() + "house_pictures/";
        const std::string houses = m_dir + CGameCfg::kHouseImageDir;
        fs::create_directories(houses);
        // 24 bits leave no room for an alpha channel, which is the point of this picture.
        SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormat(0, 300, 150, 24, SDL_PIXELFORMAT_RGB24);
        ASSERT_NE(nullptr, rgb);
        SDL_FillRect(rgb, nullptr, SDL_MapRGB(rgb->format, 10, 200, 30));
        ASSERT_EQ(0, IMG_SavePNG(rgb, (houses + "empty_3x3_lev0.png").c_str()));
        SDL_FreeSurface(rgb);
        std::ofstream(houses + "empty_2x2_lev0.png") << "not a picture";
        // The folder comes first in the search, so its two files hide the built pictures of the
        // same name while the others are still found.
        engine::FileUtils::getInstance()->setSearchPaths({m_dir, ""});
        CGameControl::instance()->role().setSeat(0);
        ASSERT_NE(nullptr, openOn(fixtureBoard()));
    }
    void TearDown() override {
        // FileUtils is one shared instance, so a search path left behind would give later tests
        // these pictures too.
        engine::FileUtils::getInstance()->setSearchPaths({""});
        Houses::TearDown();
    }
    std::string m_dir;
};

TEST_F(HousePictures, RgbPictureCountsAsOpaqueAndAnUndecodablePictureShowsNoCard) {
    CGameCfg::instance()->reset();
    CGameCfg::instance()->init();
    ASSERT_TRUE(CGameCfg::instance()->loadJsonCfg());
    CHouse* big = lot(4);
    CHouse* mid = lot(3);
    big->updateTexture();
    mid->updateTexture();
    const engine::Image* rgb = CGameCfg::instance()->houseImage("empty_3x3_lev0.png");
    ASSERT_NE(nullptr, rgb);
    // The width of 300 shows that it is the picture written in SetUp that was loaded.
    ASSERT_EQ(300, rgb->width());
    // Every pixel of a picture without alpha is opaque, the last row and column too.
    EXPECT_TRUE(big->showCardAt(Vec2(1, 1)));
    // The card from the first touch is taken away, so that the next touch starts with none on the
    // layer.
    m_game->uiLayer()->removeChild(CHouseTitle::kName);
    EXPECT_TRUE(
        big->showCardAt(Vec2(big->contentSize().width - 0.5f, big->contentSize().height - 0.5f)));
    engine::LogCapture log;
    const engine::Image* broken = CGameCfg::instance()->houseImage("empty_2x2_lev0.png");
    // A file that does not decode still gives an image object, only an empty one, so callers have
    // to ask empty() and not just test for null.
    ASSERT_NE(nullptr, broken);
    EXPECT_TRUE(broken->empty());
    // Without this the card of the large lot would still be there and the check for no card below
    // would fail for the wrong reason.
    m_game->uiLayer()->removeChild(CHouseTitle::kName);
    EXPECT_FALSE(mid->showCardAt(mid->centre()));
    EXPECT_EQ(nullptr, m_game->uiLayer()->child(CHouseTitle::kName));
    EXPECT_TRUE(log.contains("has no pixels")) << log.text();
}

}  // namespace
