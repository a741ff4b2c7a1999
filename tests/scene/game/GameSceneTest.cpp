// The game scene headless: its layers and furniture, the four server boards drawn where the
// projection puts every cell and lot, the per-frame loop and the pending tips.
#include <string>
#include <vector>

#include "GameFixture.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/ui/ScrollView.h"
#include "game/CGameMap.h"
#include "game/CHero.h"
#include "game/CHouse.h"
#include "lobby/TipDlg.h"

namespace {

using engine::Node;
using engine::Vec2;

class GameScene_ : public GameSceneFixture {};

// Index of a direct child in drawing order, -1 when absent.
int drawIndex(const Node* parent, const Node* child) {
    // Only direct children are searched. The -1 for a missing node lies below every real index, so
    // a "greater than" check on it fails as well.
    const auto& c = parent->children();
    for (std::size_t i = 0; i < c.size(); ++i)
        if (c[i] == child) return static_cast<int>(i);
    return -1;
}

TEST_F(GameScene_, LayersDrawInTheirOrderAndTheUiLayerAboveTheBoard) {
    GameScene* game = openScene();
    ASSERT_NE(nullptr, game);
    EXPECT_EQ(game, m_driver.find(GameScene::kName));
    engine::ui::ScrollView* root = game->root();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(engine::ui::ScrollView::Direction::Both, root->direction());
    EXPECT_EQ(game->contentSize().width, root->contentSize().width);

    // Background, marker, rear houses, road objects, front houses: each later one on top.
    const char* order[] = {GameScene::kLayerBackground, GameScene::kLayerMarker,
                           GameScene::kLayerRearHouses, GameScene::kLayerRoad,
                           GameScene::kLayerFrontHouses};
    Node* inner = root->inner();
    // Starting at -1 lets the first layer pass at index 0; after that each index must be strictly
    // higher than the one before.
    int last = -1;
    for (const char* name : order) {
        Node* layer = inner->child(name);
        ASSERT_NE(nullptr, layer) << name;
        const int at = drawIndex(inner, layer);
        EXPECT_GT(at, last) << name;
        last = at;
    }
    EXPECT_EQ(game->backgroundLayer(), inner->child(GameScene::kLayerBackground));
    EXPECT_EQ(game->roadLayer(), inner->child(GameScene::kLayerRoad));
    // The UI layer is a child of the game beside the scroll view, not inside its container, so it
    // stays in place while the board scrolls.
    EXPECT_GT(drawIndex(game, game->uiLayer()), drawIndex(game, root));
    EXPECT_EQ(game->uiLayer(), game->child(GameScene::kLayerUi));

    // The furniture: the dice plate in the bottom-right corner, the store button left of it,
    // the highlights hidden (the hero's in the marker layer).
    auto* plate = dynamic_cast<engine::Sprite*>(game->uiLayer()->child(GameScene::kDicePlate));
    ASSERT_NE(nullptr, plate);
    EXPECT_EQ(200, plate->opacity());
    const engine::Size ps = plate->contentSize();
    ASSERT_GT(ps.width, 0);
    // The position is the plate's centre: for a plate of 200 x 100 it would be (1180, 50), which
    // puts its edges on the right and bottom of the view. The store button's right edge would then
    // be at x 1080.
    EXPECT_EQ(Vec2(1280 - ps.width / 2, ps.height / 2), plate->position());
    Node* store = game->uiLayer()->child(GameScene::kStoreButton);
    ASSERT_NE(nullptr, store);
    EXPECT_EQ(Vec2(1280 - ps.width, 60), store->position());
    EXPECT_EQ(Vec2(1, 0), store->anchor());
    Node* pointer = game->markerLayer()->child(GameScene::kHeroHighlight);
    ASSERT_NE(nullptr, pointer);
    EXPECT_FALSE(pointer->visible());
    Node* road = game->backgroundLayer()->child(GameScene::kRoadHighlight);
    ASSERT_NE(nullptr, road);
    EXPECT_FALSE(road->visible());
    EXPECT_EQ(Vec2(0, 1), road->anchor());
    for (const char* n : {"1", "2", "3"}) {
        Node* lot = game->backgroundLayer()->child(std::string(GameScene::kHouseHighlight) + n);
        ASSERT_NE(nullptr, lot) << n;
        EXPECT_FALSE(lot->visible());
    }
}

// The name picks the map's json file and also names the test instance.
struct BoardCase {
    const char* name;
};

class Boards : public GameSceneFixture, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(Boards, EveryCellAndLotSitsWhereTheProjectionPutsIt) {
    const Terminal::GameMap map = serverBoard(GetParam().name);
    // serverBoard returns an empty map when the file cannot be parsed; stopping here keeps the
    // loops below from passing over nothing.
    ASSERT_GT(map.rgrids_size(), 0);
    GameScene* game = openOn(map);
    ASSERT_NE(nullptr, game);
    const CGameMap& board = CGameControl::instance()->board();
    ASSERT_EQ(map.rgrids_size(), board.roadCount()) << "the pending board was taken";
    EXPECT_EQ(0, board.dropped());
    // Grid rows count downwards from the top of the map while the scene's y grows upwards, so
    // every height below is written as h minus the distance from the top.
    const float h = static_cast<float>(map.height());

    // The background is the map's picture, its top-left corner at (0, H); the container is the
    // picture's size and starts centred on the view.
    auto* pic =
        dynamic_cast<engine::Sprite*>(game->backgroundLayer()->child(GameScene::kMapPicture));
    ASSERT_NE(nullptr, pic);
    EXPECT_EQ(engine::Size(map.width(), map.height()), pic->contentSize());
    EXPECT_EQ(Vec2(0, 1), pic->anchor());
    EXPECT_EQ(Vec2(0, h), pic->position());
    EXPECT_EQ(engine::Size(map.width(), map.height()), game->root()->innerSize());
    // Half of what the view has over the picture, negative when the picture is larger: a 2000 x
    // 1200 map would start at (-360, -240).
    EXPECT_EQ(Vec2((1280 - map.width()) / 2.0f, (720 - map.height()) / 2.0f),
              game->root()->innerPosition());

    // Every road grid with a kind of its own has its picture on its cell, in list order.
    const auto& pictures = CGameCfg::instance()->gridPictures();
    std::vector<const engine::Sprite*> cells;
    // The layer also holds the map picture, the highlights and the lots' ground markers, so the
    // cells are picked out by name, keeping the order in which they are drawn.
    for (Node* n : game->backgroundLayer()->children())
        if (n->name() == GameScene::kGridPicture)
            cells.push_back(dynamic_cast<const engine::Sprite*>(n));
    std::size_t next = 0;
    for (int pos = 0; pos < map.rgrids_size(); ++pos) {
        const auto& g = map.rgrids(pos);
        // Grids of id 0 have no picture, so `next` moves on only for the others and runs behind
        // pos; the tag ties each picture back to its grid.
        if (g.id() == 0) continue;
        ASSERT_LT(next, cells.size()) << "road " << pos;
        const engine::Sprite* cell = cells[next++];
        ASSERT_NE(nullptr, cell);
        EXPECT_EQ(pos, cell->tag());
        EXPECT_EQ(pictures.at(g.id()), cell->frameName()) << "road " << pos;
        EXPECT_EQ(engine::Size(100, 50), cell->contentSize()) << "road " << pos;
        EXPECT_EQ(Vec2(0, 1), cell->anchor());
        // The top-left corner of the cell's 100 x 50 box. A step in y goes 50 right and 25 down, a
        // step in x 50 left and 25 down: x 2, y 5 gives left 150 and 175 below the top.
        EXPECT_EQ(Vec2((g.y() - g.x()) * 50.0f, h - (g.x() + g.y()) * 25.0f), cell->position())
            << "road " << pos;
    }
    // Every picture was matched, so none was drawn beyond the list.
    EXPECT_EQ(cells.size(), next);

    // Every valid lot has a house in the layer of its side, standing on its footprint's bottom
    // edge, with its ground marker on the footprint's top edge.
    int valid = 0;
    for (int pos = 0; pos < map.hgrids_size(); ++pos) {
        const auto& lot = map.hgrids(pos);
        // Houses are keyed by the lot's index in the list, and an invalid lot leaves its index out
        // instead of shifting the later ones.
        if (!lot.valid()) {
            EXPECT_EQ(0u, game->houses().count(pos)) << "lot " << pos;
            continue;
        }
        ++valid;
        CHouse* house = game->house(pos);
        ASSERT_NE(nullptr, house) << "lot " << pos;
        // The hundreds of the id are the footprint's side in cells: 200 is a 2x2 lot.
        const int n = lot.id() / 100;
        const float left = (lot.y() - lot.x()) * 50.0f;
        // The footprint grows by 25 up and 25 down for each cell beyond the first, so it is 50 * n
        // high. For x 4, y 6 and n 2: left 100, top 250 - 25 = 225, bottom 250 + 50 + 25 = 325.
        const int top = (lot.x() + lot.y()) * 25 - 25 * (n - 1);
        const int bottom = (lot.x() + lot.y()) * 25 + 50 + 25 * (n - 1);
        // Directions 1 and 4 go behind the road objects, the others in front of them.
        Node* layer =
            (lot.dir() == 1 || lot.dir() == 4) ? game->rearHouseLayer() : game->frontHouseLayer();
        EXPECT_EQ(layer, house->parent()) << "lot " << pos << " dir " << lot.dir();
        EXPECT_EQ(Vec2(0, 0), house->anchor());
        EXPECT_EQ(Vec2(left, h - bottom), house->position()) << "lot " << pos;
        // The distance of the bottom edge from the top is the drawing order, so a house lower on
        // the screen covers the one behind it.
        EXPECT_EQ(bottom, house->zOrder()) << "lot " << pos;
        const std::string side = std::to_string(n) + "x" + std::to_string(n);
        EXPECT_EQ("empty_" + side + "_lev0.png", house->frameName()) << "lot " << pos;
        engine::Sprite* marker = house->groundMarker();
        ASSERT_NE(nullptr, marker);
        // The marker is not a child of its house: it lies in the background, below the heroes on
        // the road.
        EXPECT_EQ(game->backgroundLayer(), marker->parent());
        EXPECT_EQ("seatx_" + side + ".png", marker->frameName());
        EXPECT_EQ(Vec2(0, 1), marker->anchor());
        EXPECT_EQ(Vec2(left, h - top), marker->position()) << "lot " << pos;
        EXPECT_EQ(lot.eprice(), house->price());
    }
    // Equal counts rule out houses for lots the map does not have, and at least one valid lot
    // shows that the loop checked something.
    EXPECT_EQ(static_cast<std::size_t>(valid), game->houses().size());
    EXPECT_GT(valid, 0);
    EXPECT_EQ(1, game->gameMode());
    // These are the values openOn puts into its enter message.
    EXPECT_EQ(2, game->refreshTicket());
    EXPECT_EQ(100, game->refreshCoin());
}

// The last argument names each instance after its map, so a failure reads "map3" instead of an
// index.
INSTANTIATE_TEST_SUITE_P(ServerMaps, Boards,
                         ::testing::Values(BoardCase{"map1"}, BoardCase{"map2"}, BoardCase{"map3"},
                                           BoardCase{"map4"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameScene_, AMapPictureThatIsNoPlainNameIsNotLoadedAndTheBoardStillDraws) {
    Terminal::GameMap map = serverBoard("map1");
    map.set_pic("../sys.json");
    // The capture has to exist before the scene opens, since the line is logged while the board is
    // built.
    engine::LogCapture log;
    GameScene* game = openOn(map);
    ASSERT_NE(nullptr, game);
    EXPECT_EQ(nullptr, game->backgroundLayer()->child(GameScene::kMapPicture));
    EXPECT_TRUE(log.contains("not a plain name")) << log.text();
    // Sized from the map's own numbers instead.
    EXPECT_EQ(engine::Size(map.width(), map.height()), game->root()->innerSize());
    EXPECT_FALSE(game->houses().empty());
    EXPECT_NE(nullptr, game->backgroundLayer()->child(GameScene::kGridPicture));
}

TEST_F(GameScene_, ErrorMessageShowsItsTextAsATipAndChangesNothingElse) {
    GameScene* game = openScene();
    ASSERT_NE(nullptr, game);
    // The layer already holds its furniture, so the tip is counted against this number.
    const std::size_t before = game->uiLayer()->childCount();
    // An error on a board start must not build the board.
    CGameControl::instance()->setPendingGameMap(serverBoard("map1"));
    // The second argument is the error code. Anything the message would normally start is left
    // undone, and the pending map stays in the control core.
    deliver(CGameControl::createUIMsg(uicmd::kGameEntered, 4005));
    EXPECT_TRUE(game->houses().empty());
    EXPECT_TRUE(CGameControl::instance()->hasPendingGameMap());
    ASSERT_EQ(before + 1, game->uiLayer()->childCount());
    // Children are kept in drawing order and the error tip lies above the rest of the layer, so it
    // is the last one.
    auto* tip = dynamic_cast<CMyAnimation*>(game->uiLayer()->children().back());
    ASSERT_NE(nullptr, tip);
    EXPECT_EQ(CMyAnimation::kTextTip, tip->kind());
    EXPECT_EQ(GameScene::kErrorTipZ, tip->zOrder());
    EXPECT_NE(std::string::npos,
              tip->dumpTree().find(CGameCfg::instance()->errValue(4005).substr(0, 12)))
        << tip->dumpTree();
}

TEST_F(GameScene_, OneMessageAFrameInArrivalOrder) {
    GameScene* game = openScene();
    ASSERT_NE(nullptr, game);
    int seen = 0;
    std::vector<int> order;
    // The handler writes to locals of this test by reference, so the scene must not take such a
    // message after the test body ends.
    game->dispatch().addCmd(9001, "test", [&](GameScene&, const CUIMsg& m) {
        ++seen;
        order.push_back(m.getInt("n"));
    });
    // post only queues, unlike deliver, so all three messages are waiting when the first frame
    // runs.
    for (int n = 0; n < 3; ++n)
        post(CGameControl::createUIMsg(9001, 0).setInt("n", n).clone());
    m_driver.step(1);
    EXPECT_EQ(1, seen);
    m_driver.step(2);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), order);
}

TEST_F(GameScene_, TwoTipsOfOneFrameShowNewestFirstThirtyFramesApart) {
    GameScene* game = openScene();
    ASSERT_NE(nullptr, game);
    CMyAnimation* first = CMyAnimation::create(CMyAnimation::kTextTip, 0, "first");
    CMyAnimation* second = CMyAnimation::create(CMyAnimation::kTextTip, 0, "second");
    // Adding a tip only puts it on the pending list; it has no parent until a frame shows it.
    game->addGameTip(first);
    game->addGameTip(second);
    EXPECT_EQ(2u, game->pendingTipCount());
    m_driver.step(1);
    EXPECT_EQ(game->uiLayer(), second->parent());
    EXPECT_EQ(GameScene::kTipZ, second->zOrder());
    EXPECT_EQ(nullptr, first->parent());
    EXPECT_EQ(1u, game->pendingTipCount());
    // With a gap of 30, the second tip shows on frame 1, frame 30 is still too early, and the
    // first tip follows on frame 31.
    m_driver.step(GameScene::kTipGap - 1);
    EXPECT_EQ(nullptr, first->parent()) << "still inside the gap";
    m_driver.step(1);
    EXPECT_EQ(game->uiLayer(), first->parent());
    EXPECT_EQ(0u, game->pendingTipCount());
}

TEST_F(GameScene_, RoadObjectsLowerOnTheScreenDrawInFrontAndEqualsKeepTheirOrder) {
    GameScene* game = openOn(serverBoard("map1"));
    ASSERT_NE(nullptr, game);
    const float h = static_cast<float>(CGameControl::instance()->board().height());
    Node* high = Node::create();
    high->setContentSize(40, 60);
    high->setPosition(500, 600);
    Node* low = Node::create();
    low->setContentSize(40, 60);
    low->setPosition(500, 300);
    Node* twinA = Node::create();
    twinA->setPosition(700, 450);
    Node* twinB = Node::create();
    twinB->setPosition(800, 450);
    // `low` is added before `high`, so only sorting can bring them into the expected order. The
    // twins share one y and keep the order in which they were added.
    for (Node* n : {low, twinA, high, twinB})
        game->roadLayer()->addChild(n);
    game->updateRoadObjZOrder();
    // The order counts from the bottom edge, not the centre: a node 60 high at y 600 ends at 570,
    // and on a map 1200 high its order would be 630. The node at y 300 gets 930 and draws in
    // front.
    EXPECT_EQ(static_cast<int>(h - (600 - 30)), high->zOrder());
    EXPECT_EQ(static_cast<int>(h - (300 - 30)), low->zOrder());
    const auto& c = game->roadLayer()->children();
    EXPECT_LT(drawIndex(game->roadLayer(), high), drawIndex(game->roadLayer(), low));
    EXPECT_LT(drawIndex(game->roadLayer(), twinA), drawIndex(game->roadLayer(), twinB));
    // No round turn was sent, so there are no heroes and the layer holds just these four.
    EXPECT_EQ(4u, c.size());
}

TEST_F(GameScene_, FirstRoundTurnPutsEachSeatsHeroOnItsStartCell) {
    rules::CBoard rules;
    GameScene* game = openOn(serverBoard("map2", &rules));
    ASSERT_NE(nullptr, game);
    // Seats index into the start cells below, so a shorter list must stop the test here.
    ASSERT_GE(rules.starts().size(), 4u);
    json::Ptr seats = json::newArray();
    for (int seat : {0, 2}) {
        json::Ptr e = json::newObject();
        json::addInt(e.get(), "seat", seat);
        json::addInt(e.get(), "pos", rules.starts()[seat].pos);
        json::addInt(e.get(), "dir", rules.starts()[seat].dir);
        json::addInt(e.get(), "on_hero", seat == 0 ? 101 : 102);
        json::addInt(e.get(), "sex", 1);
        json::addText(e.get(), "nickname", seat == 0 ? "Ash" : "Birch");
        json::addText(e.get(), "avatar", "");
        json::pushItem(seats.get(), std::move(e));
    }
    CUIMsg turn = CGameControl::createUIMsg(cmd::kRoundTurn, 0);
    turn.setItem("init_seats", std::move(seats));
    deliver(std::move(turn));

    ASSERT_EQ(2u, game->heroes().size());
    const auto& offsets = CGameCfg::instance()->heroOffsets();
    for (int seat : {0, 2}) {
        CHero* hero = game->hero(seat);
        ASSERT_NE(nullptr, hero) << seat;
        EXPECT_EQ(game->roadLayer(), hero->parent());
        EXPECT_EQ(rules.starts()[seat].pos, hero->pos());
        EXPECT_EQ(rules.starts()[seat].dir, hero->dir());
        // The hero stands on its cell's position plus the offset configured for its figure; a
        // figure without an entry stands on the cell's position itself.
        Vec2 at = *CGameControl::instance()->roadGridPos(rules.starts()[seat].pos);
        auto off = offsets.find(hero->heroId());
        if (off != offsets.end()) at = at + Vec2(off->second.x, off->second.y);
        EXPECT_EQ(at, hero->position()) << seat;
        // The same rule as for other road objects: map height minus the hero's bottom edge.
        EXPECT_EQ(static_cast<int>(CGameControl::instance()->board().height() -
                                   (hero->position().y - hero->contentSize().height / 2)),
                  hero->zOrder());
    }
    EXPECT_EQ(101, game->hero(0)->heroId());
}

TEST_F(GameScene_, BackKeyOnlySaysTheGameIsOn) {
    GameScene* game = openScene();
    ASSERT_NE(nullptr, game);
    m_driver.pressBack();
    m_driver.step(1);
    // The dialog hangs on the scene itself and not on the game node, so it is searched among the
    // scene's direct children.
    TipDlg* dlg = nullptr;
    for (Node* n : m_driver.scene()->children())
        if (auto* d = dynamic_cast<TipDlg*>(n)) dlg = d;
    ASSERT_NE(nullptr, dlg) << m_driver.dump();
    EXPECT_EQ(CGameCfg::instance()->errValue(4005), dlg->text());
    // If the configuration had no text for 4005, both sides above could be empty and still be
    // equal.
    EXPECT_FALSE(dlg->text().empty());
    EXPECT_EQ(game, GameScene::of(m_driver.scene())) << "the scene stays";
}

TEST_F(GameScene_, AHouseShowsItsOwnerTypeAndLevelAndIgnoresALevelOutOfRange) {
    GameScene* game = openOn(serverBoard("map3"));
    ASSERT_NE(nullptr, game);
    ASSERT_FALSE(game->houses().empty());
    // Whichever lot comes first may have any size, so the expected picture names are built from
    // the house's own size kind.
    CHouse* house = game->houses().begin()->second.get();
    const std::string n = std::to_string(house->sizeKind() / 100);
    const std::string side = n + "x" + n;
    house->setSeat(2);
    EXPECT_EQ("seat2_" + side + ".png", house->groundMarker()->frameName());
    house->setHouseType(CHouse::TYPE_NORMAL);
    house->setHouseLev(4, true);
    EXPECT_EQ("normal_" + side + "_lev4.png", house->frameName());
    engine::LogCapture log;
    // One level above the range and one below it: both are refused with a log line, and level and
    // picture stay at 4.
    house->setHouseLev(6, true);
    house->setHouseLev(-1, false);
    EXPECT_EQ(4, house->level());
    EXPECT_EQ("normal_" + side + "_lev4.png", house->frameName());
    EXPECT_TRUE(log.contains("outside 0-5")) << log.text();
    // A negative seat means nobody: the marker goes back to the unowned picture and the owner
    // reads -1 rather than -7.
    house->setSeat(-7);
    EXPECT_EQ("seatx_" + side + ".png", house->groundMarker()->frameName());
    EXPECT_EQ(-1, house->owner());
    // A lot the board does not have stays unplaced and says so.
    engine::Node* bg = game->backgroundLayer();
    // With no lot 9999 there is no cell to take a position from, so the house must stay at the
    // origin.
    CHouse* stray = CHouse::create(9999, 0, 100, bg);
    stray->setTileId(100);
    EXPECT_TRUE(log.contains("house 9999: not on the board")) << log.text();
    EXPECT_EQ(Vec2(0, 0), stray->position());
}

}  // namespace
