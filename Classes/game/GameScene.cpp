/*
 * Sets up the game screen, runs its frame loop and keeps the board's heroes and houses by seat and
 * lot. init fills the dispatch table and then builds the fixed furniture; the board itself comes
 * later, when the game-entered command reaches initGame. From then on update takes waiting
 * messages and sends them through the table to handlers that work on this scene. Board objects
 * live in layers inside a scroll view, while buttons and tips sit in a UI layer outside it and
 * stay put when the board scrolls.
 */
#include "game/GameScene.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ErrCode.h"
#include "config/CGameCfg.h"
#include "config/PlainName.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/KeyListener.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"
#include "game/CGameMap.h"
#include "game/CHero.h"
#include "game/CHouse.h"
#include "game/CMyAnimation.h"
#include "game/CProCardStore.h"
#include "json/Json.h"
#include "lobby/CHorn.h"
#include "lobby/TipDlg.h"

using engine::Node;
using engine::Size;
using engine::Sprite;
using engine::Vec2;

namespace {

constexpr uint8_t kDicePlateOpacity = 200;
constexpr float kStoreButtonY = 60;
constexpr int kBackKeyError = 4005;
// A hero is named by its seat ("HERO2"), so that scripts and tests can find it.
constexpr const char* kHeroPrefix = "HERO";

// Listed in the order they are stacked. buildFurniture walks this by index and fills m_layers in
// the same order, so a new entry needs the loop's count changed too.
const char* const kLayerNames[] = {GameScene::kLayerBackground, GameScene::kLayerMarker,
                                   GameScene::kLayerRearHouses, GameScene::kLayerRoad,
                                   GameScene::kLayerFrontHouses};

}  // namespace

GameScene::GameScene() = default;
GameScene::~GameScene() = default;

engine::Scene* GameScene::createScene() {
    engine::Scene* scene = engine::Scene::create();
    // If the game layer fails to build, the scene is still returned but without it, and of then
    // gives null.
    if (GameScene* game = GameScene::create()) scene->addChild(game, 0, kName);
    return scene;
}

GameScene* GameScene::create() {
    GameScene* game = engine::make<GameScene>();
    return game->init() ? game : nullptr;
}

GameScene* GameScene::of(engine::Scene* scene) {
    return scene ? dynamic_cast<GameScene*>(scene->child(kName)) : nullptr;
}

bool GameScene::init() {
    const Size vis = engine::Director::getInstance()->visibleSize();
    setContentSize(vis);
    enableUpdate();
    m_gameOver = false;
    m_tipCooldown = 0;
    m_round = 0;
    m_turnCountdown = 0;
    m_gameSecs = 0;
    m_gameMode = 0;

    // Each group of handlers adds its own rows to the one table that update and showEvents
    // dispatch through.
    addStartRows(m_dispatch);
    addTurnRows(m_dispatch);
    addCardRows(m_dispatch);
    addOverRows(m_dispatch);
    addHouseRows(m_dispatch);
    addEventRows(m_dispatch);

    buildFurniture();
    return true;
}

void GameScene::buildFurniture() {
    const Size vis = contentSize();

    m_root = engine::ui::ScrollView::create(vis);
    m_root->setDirection(engine::ui::ScrollView::Direction::Both);
    addChild(m_root, 0, kRoot);
    // The layers share z-order 0, so the order of adding them decides which is drawn over which.
    for (int i = 0; i < 5; ++i) {
        Node* layer = Node::create();
        m_root->addChild(layer, 0, kLayerNames[i]);
        m_layers[i] = layer;
    }
    m_uiLayer = engine::Layer::create();
    addChild(m_uiLayer, 0, kLayerUi);

    m_dicePlate = Sprite::fromFrame("dice_plate.png");
    m_dicePlate->setOpacity(kDicePlateOpacity);
    const Size plate = m_dicePlate->contentSize();
    // Half the plate's size in from the edges, which puts it flush in the bottom-right corner.
    m_dicePlate->setPosition(vis.width - plate.width / 2, plate.height / 2);
    m_uiLayer->addChild(m_dicePlate, 0, kDicePlate);

    // The targeting highlights (used while a card is aimed), hidden until then.
    Sprite* road = Sprite::fromFrame("tip_road_grid.png");
    // Anchored at the top left like the road cells in buildBoard, so a cell's origin can serve as
    // its position.
    road->setAnchor(0, 1);
    road->setVisible(false);
    backgroundLayer()->addChild(road, kHighlightZ, kRoadHighlight);
    // One highlight for each lot size; the side length ends the node's name, so the size picks the
    // node.
    for (int n = 1; n <= 3; ++n) {
        const std::string side = std::to_string(n);
        Sprite* lot = Sprite::fromFrame("tip_house_grid_" + side + "x" + side + ".png");
        lot->setVisible(false);
        backgroundLayer()->addChild(lot, kHighlightZ, kHouseHighlight + side);
    }
    Sprite* pointer = Sprite::fromFrame("tip_hero.png");
    pointer->setVisible(false);
    markerLayer()->addChild(pointer, 0, kHeroHighlight);

    m_storeButton = engine::ui::Button::create("btn_prop_card_store_en.png");
    m_storeButton->setAnchor(1, 0);
    // Its right edge meets the left edge of the dice plate.
    m_storeButton->setPosition(vis.width - plate.width, kStoreButtonY);
    m_storeButton->onClick([this](engine::ui::Widget*) { onEnterPropCardStore(); });
    m_uiLayer->addChild(m_storeButton, 0, kStoreButton);

    buildTurnFurniture();
    buildCardFurniture();

    engine::KeyListener* keys = engine::KeyListener::create();
    keys->onReleased = [](int code) {
        // Leaving a running game is not offered: the back key only says so.
        if (code == engine::Key::Back)
            TipDlg::create(CGameCfg::instance()->errValue(kBackKeyError));
    };
    engine::Director::getInstance()->input().addKeyListener(keys, this);
}

void GameScene::onEnter() {
    Layer::onEnter();
    CHorn::instance()->reset();
}

// One frame. Tips and the turn move on whether or not a message has come, and at most one message
// is taken, so a burst is spread over several frames. The countdown drops before updateTurn, which
// therefore works with this frame's value.
void GameScene::update(float) {
    showGameTip();
    --m_turnCountdown;
    updateTurn();
    CHorn::instance()->check();

    CUIMsg msg = CGameControl::instance()->checkSceneMsg(kQidGame);
    if (!msg) return;
    const int err = msg.getInt("err", 0);
    // A message with an error is shown as a tip and goes no further: its handler does not run. A
    // refused card store refresh has one more step, since the store needs to hear of the refusal.
    if (err != err::kOk) {
        showErrorTip(err);
        if (msg.getInt("cmd", -1) == cmd::kRefreshCardStore) cardRefreshRefused();
        return;
    }
    if (!m_dispatch.dispatchCmd(*this, msg))
        engine::log("game: command %d is not for this scene, dropped", msg.getInt("cmd", -1));
}

void GameScene::showErrorTip(int err) {
    const std::string text = CGameCfg::instance()->errValue(err);
    CMyAnimation* tip = CMyAnimation::create(CMyAnimation::kTextTip, 0, text.c_str());
    m_uiLayer->addChild(tip, kErrorTipZ);
    tip->start();
}

void GameScene::addStartRows(CGameDispatch& table) {
    table.addCmd(uicmd::kGameEntered, "initGame",
                 [](GameScene& s, const CUIMsg& msg) { s.initGame(msg); });
    table.addCmd(cmd::kOccurGameEvent, "showEvents", [](GameScene& s, const CUIMsg& msg) {
        s.showEvents(json::get(msg.json(), "events"));
    });
}

void GameScene::showEvents(const cJSON* events) {
    // A missing list passes this check and is not logged; only a value of another type is. The
    // events are then dispatched one by one in the order of the list.
    if (events && !cJSON_IsArray(events)) {
        engine::log("game: \"events\" is not a list, skipped");
        return;
    }
    for (const cJSON* event : json::items(events))
        m_dispatch.dispatchEvent(*this, event);
}

void GameScene::addGameTip(CMyAnimation* tip) {
    // The list holds a counted reference, which keeps the tip alive until it is shown.
    if (tip) m_pendingTips.emplace_back(tip);
}

// Relies on being called once per frame, as the cooldown counts frames. A tip shown on frame f
// sets it to kTipGap, so the next can come on frame f + kTipGap at the earliest. Among waiting
// tips, the one added last goes first.
void GameScene::showGameTip() {
    if (m_tipCooldown > 0) --m_tipCooldown;
    if (m_pendingTips.empty() || m_tipCooldown != 0) return;
    // Moved into a local reference so that the tip outlives its list entry until the UI layer
    // takes it.
    engine::RefPtr<CMyAnimation> tip = std::move(m_pendingTips.back());
    m_pendingTips.pop_back();
    m_uiLayer->addChild(tip.get(), kTipZ);
    tip->start();
    m_tipCooldown = kTipGap;
}

// Starts a game on this scene. The board has to be taken over before buildBoard, which reads the
// current one.
void GameScene::initGame(const CUIMsg& msg) {
    // The board the handler left waiting becomes the current one here, on the main thread; with
    // none waiting the current one is drawn.
    CGameControl::instance()->takePendingGameMap();
    buildBoard();
    m_gameMode = msg.getInt("gamemode");
    m_refreshTicket = msg.getInt("refresh_ticket");
    m_refreshCoin = msg.getInt("refresh_coin");
    // The store may not be open yet, so the costs are also kept in members.
    if (m_cardStore) m_cardStore->setRefreshCost(m_refreshTicket, m_refreshCoin);
    // A player still being guided gets the first guiding step once the board stands.
    if (CGameControl::instance()->role().guiding() != 0) evtGuidingRound1();
}

// Fills the layers from the current board: background picture, road cells, then houses. The
// picture and the cells are anchored at their top left.
void GameScene::buildBoard() {
    const CGameMap& board = CGameControl::instance()->board();
    Node* bg = backgroundLayer();
    const float height = static_cast<float>(board.height());

    // The board's own size stands in until a picture with a real width replaces it, so the scroll
    // area has a usable size without one.
    Size picture(static_cast<float>(board.width()), height);
    // Only a plain name is joined to the map directory; any other is logged and the board goes
    // without a background.
    if (isPlainName(board.pic())) {
        Sprite* map = Sprite::fromFile(kMapDir + board.pic());
        map->setAnchor(0, 1);
        map->setPosition(0, height);
        bg->addChild(map, -1, kMapPicture);
        if (map->contentSize().width > 0) picture = map->contentSize();
    } else {
        engine::log("game: map picture \"%s\" is not a plain name, no background",
                    board.pic().c_str());
    }
    m_root->setInnerSize(picture);
    const Size view = m_root->contentSize();
    // Centres the picture in the view: 960 wide over a picture of 2000 gives x = -520, and a
    // smaller picture gets a positive margin.
    m_root->setInnerPosition(
        Vec2((view.width - picture.width) / 2, (view.height - picture.height) / 2));
    for (Node* layer : m_layers)
        layer->setContentSize(picture);

    const auto& pictures = CGameCfg::instance()->gridPictures();
    for (int pos = 0; pos < board.roadCount(); ++pos) {
        const CGameMap::RoadGrid& g = board.roads()[pos];
        // A grid with id 0 gets no sprite, but pos still counts it, so the tag set below stays the
        // index in the road list.
        if (g.id == 0) continue;
        const auto it = pictures.find(g.id);
        // A kind without a picture is made empty and draws nothing.
        Sprite* cell = Sprite::fromFrame(it == pictures.end() ? "" : it->second);
        cell->setAnchor(0, 1);
        cell->setPosition(board.cellOrigin({g.x, g.y}));
        cell->setName(kGridPicture);
        cell->setTag(pos);
        bg->addChild(cell);
    }

    for (int pos = 0; pos < board.houseCount(); ++pos) {
        const CGameMap::HouseGrid& h = board.houses()[pos];
        // An unused lot gets no entry in m_houses, and house() then answers null for it.
        if (!h.valid) continue;
        CHouse* house = CHouse::create(pos, h.eprice, h.id, bg);
        house->setTileId(h.id);
        (h.rearLayer() ? rearHouseLayer() : frontHouseLayer())->addChild(house, house->zOrder());
        m_houses[pos] = house;
    }
}

// Objects lower on the screen are drawn in front. Half the height is taken off to compare bottom
// edges: on a board 1000 high, an object 80 high at y 300 gets 1000 - 260 = 740, and the same one
// at y 500 gets 540 and falls behind.
void GameScene::updateRoadObjZOrder() {
    const float height = static_cast<float>(CGameControl::instance()->board().height());
    // Copied: a new z-order re-sorts the list being walked.
    const std::vector<Node*> objects = roadLayer()->children();
    for (Node* n : objects)
        n->setZOrder(static_cast<int>(height - (n->position().y - n->contentSize().height / 2)));
}

// Logs and gives null for a seat without a hero, so callers have to check the result before use.
CHero* GameScene::hero(int seat) const {
    const auto it = m_heroes.find(seat);
    if (it != m_heroes.end()) return it->second.get();
    engine::log("game: seat %d has no hero, that step is skipped", seat);
    return nullptr;
}

// The same contract as hero(), keyed by the lot's index on the board.
CHouse* GameScene::house(int housePos) const {
    const auto it = m_houses.find(housePos);
    if (it != m_houses.end()) return it->second.get();
    engine::log("game: lot %d has no house, that step is skipped", housePos);
    return nullptr;
}

// Registers the figure and puts it on the road layer. The figure must not be null, as it is used
// without a check.
void GameScene::addHero(int seat, CHero* figure) {
    auto it = m_heroes.find(seat);
    if (it != m_heroes.end() && it->second) {
        engine::log("game: seat %d already has a hero, the new one replaces it", seat);
        // The old figure leaves the road layer before its entry is overwritten; otherwise it would
        // stay on the board with nothing in m_heroes pointing to it.
        it->second->removeFromParent();
    }
    m_heroes[seat] = figure;
    figure->setName(kHeroPrefix + std::to_string(seat));
    roadLayer()->addChild(figure);
}
