// Prop cards and magic: the hand, aiming a card at the board, the use ask, the prop-card event
// every seat is shown, and the card store.
#include <cstdio>
#include <string>
#include <vector>

#include "Cmd.h"
#include "config/CGameCfg.h"
#include "config/TextFormat.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"
#include "engine/ui/ScrollView.h"
#include "game/CDice.h"
#include "game/CGameMap.h"
#include "game/CHero.h"
#include "game/CHouse.h"
#include "game/CMyAnimation.h"
#include "game/CNpc.h"
#include "game/CProCardStore.h"
#include "game/CRoundsLabel.h"
#include "game/CSeatsPanel.h"
#include "game/GameScene.h"
#include "game/PropCardPanel.h"
#include "json/Json.h"

using engine::Vec2;

namespace {

// Types of events in an event list. Type 9 carries the card's id as its sub-type. Type 10 is
// shared with GameSceneEvent.cpp, whose rows take its sub-types 2, 3, 4 and 7; the row added here
// takes 6, so the two sets must stay apart.
constexpr int kCardEvent = 9;
constexpr int kStateEvent = 10;
constexpr int kMagicCooling = 6;
// A z order in the UI layer, as is kStoreZ: 900 against 1001 puts an open store in front of the
// hand.
constexpr int kHandZ = 900;
// Above the tips, below the error tips: a refused refresh or purchase shows over the store.
constexpr int kStoreZ = 1001;
constexpr float kProbeShift = 40;
// Child name of the shield on a hero. GameSceneEvent.cpp removes the shield by the same string
// when the magic ends, so the two constants must stay equal.
constexpr const char* kShield = "MAGIC_FREE_SHIELD";

// Hero states the cards give.
constexpr int kStateSleep = 8;
constexpr int kStateTied = 10;
// The god whose follower sleeps while it follows.
constexpr int kMuddleGod = 11;

// The NPC behind a hero goes, and with the muddle god the sleep it brought.
void dropNpc(CHero* hero) {
    // The id has to be read before eraseNpc takes the figure away. With no figure, or one that is
    // not a CNpc, the cast gives null and no sleep is lifted.
    const auto* npc = dynamic_cast<const CNpc*>(hero->npc());
    if (npc && npc->npcId() == kMuddleGod) hero->delState(kStateSleep, 0, 0);
    hero->eraseNpc(0);
}

// Seats run from 0 to 3. Testing first keeps a "no seat" value of -1 from reaching hero(), which
// logs a line for a seat it does not know.
bool validSeat(int seat) {
    return seat >= 0 && seat <= 3;
}

// A direction that is none of the four comes back unchanged, so the hero simply keeps facing the
// way it did.
int opposite(int dir) {
    switch (dir) {
        case CHero::DIR_NORTH:
            return CHero::DIR_SOUTH;
        case CHero::DIR_SOUTH:
            return CHero::DIR_NORTH;
        case CHero::DIR_EAST:
            return CHero::DIR_WEST;
        case CHero::DIR_WEST:
            return CHero::DIR_EAST;
        default:
            return dir;
    }
}

// "params"[i], or nothing when the record left the list out or it is too short.
bool param(const cJSON* event, int i, int* out) {
    // `*out` is written only on success; after a false return the caller still has the value it
    // started with.
    const cJSON* list = json::array(event, "params");
    if (!list || json::size(list) <= i) return false;
    const auto v = json::asI32(cJSON_GetArrayItem(list, i));
    if (!v) return false;
    *out = *v;
    return true;
}

}  // namespace

void GameScene::addCardRows(CGameDispatch& table) {
    // One row takes every sub-type, because doPropCardEvent reads the card id from "sub_event" and
    // switches on it itself.
    table.addEvent(kCardEvent, CGameDispatch::kAnySub, "doPropCardEvent",
                   [](GameScene& s, const cJSON* ev) { s.doPropCardEvent(ev); });
    // A magic's cooling counts down at each of its seat's turn starts.
    table.addEvent(kStateEvent, kMagicCooling, "coolMagic", [](GameScene& s, const cJSON* ev) {
        // The two defaults differ on purpose of the comparison: with both fields missing, -1 is
        // not equal to -2 and the event does not count as the local seat's.
        if (s.m_cardPanel && json::i32Or(ev, "seat", -1) == json::i32Or(ev, "myseat", -2))
            s.m_cardPanel->coolMagic(json::i32Or(ev, "param", 0), json::i32Or(ev, "rounds", 0),
                                     false);
    });
    table.addCmd(cmd::kRefreshCardStore, "onRefreshCardStoreRes",
                 [](GameScene& s, const CUIMsg& msg) {
                     if (s.m_cardStore) s.m_cardStore->onRefresh(msg.json());
                 });
    table.addCmd(cmd::kBuyPropCard, "onBuyPropCardRes",
                 [](GameScene& s, const CUIMsg& msg) { s.boughtPropCard(msg); });
}

void GameScene::buildCardFurniture() {
    // Needs m_uiLayer and the scene's content size to be set already. The hooks capture this
    // scene, and they use m_root and m_cardPanel when they are called, not when they are set.
    m_cardPanel = PropCardPanel::create();
    PropCardPanel::Hooks hooks;
    hooks.aim = [this](int cardId, Vec2 world, const engine::Touch* touch) {
        return aimCard(cardId, world, touch);
    };
    hooks.use = [this](int cardId, int value) { confirmUsingPropCard(cardId, value); };
    // Passing false stops the board from scrolling under the finger, so a card can be dragged over
    // it; true gives scrolling back.
    hooks.scroll = [this](bool on) { m_root->setTouchEnabled(on); };
    m_cardPanel->setHooks(std::move(hooks));
    m_uiLayer->addChild(m_cardPanel, kHandZ, PropCardPanel::kName);
    // Cards gained or lost by board events (card grids, news, NPCs).
    setHandHooks([this](int id) { m_cardPanel->addCard(id, 1); },
                 [this](int id) { m_cardPanel->delCard(id); });

    m_cardStore = CProCardStore::create();
    const engine::Size vis = contentSize();
    m_cardStore->setAnchor(0.5f, 0.5f);
    m_cardStore->setPosition(vis.width / 2, vis.height / 2);
    m_uiLayer->addChild(m_cardStore, kStoreZ, CProCardStore::kName);
}

void GameScene::onEnterPropCardStore() {
    if (m_cardStore) m_cardStore->open(0);
}

void GameScene::loadHand(const cJSON* seats, int myseat) {
    // Picks the local seat's entry out of the seat list; the other seats' cards are not loaded, as
    // the panel holds the local hand.
    for (const cJSON* entry : json::items(seats))
        if (json::i32Or(entry, "seat", -1) == myseat && m_cardPanel)
            m_cardPanel->loadHand(json::array(entry, "cards"));
}

void GameScene::cardRefreshRefused() {
    if (m_cardStore) m_cardStore->onRefreshRefused();
}

void GameScene::freeRefreshDue() {
    if (m_cardStore) m_cardStore->resetFreeRefresh();
}

void GameScene::boughtPropCard(const CUIMsg& msg) {
    if (!m_cardStore) return;
    m_cardStore->setVisible(true);
    // A missing "idx" is passed as -1, which cannot be mistaken for the first place in a list.
    m_cardStore->playBuySuccessEF(m_cardPanel, msg.getInt("cardid"), msg.getInt("idx", -1),
                                  msg.getInt("pcard") != 0);
    // The purchase answer names the new total "cur_gems", while gem and NPC events name it
    // "cur_gem". The panel is null until the first round turn has built it.
    if (m_seatsPanel) m_seatsPanel->setSeatGems(msg.getInt("myseat", -1), msg.getInt("cur_gems"));
}

// ---- aiming ----

void GameScene::hideCardTargets() {
    // Clears whatever any kind of aiming may have lit: road, lot, hero or seat. The highlight
    // nodes must already be children of these layers, because the lookups are used without a null
    // test.
    backgroundLayer()->child(kRoadHighlight)->setVisible(false);
    for (int n = 1; n <= 3; ++n)
        backgroundLayer()->child(kHouseHighlight + std::to_string(n))->setVisible(false);
    markerLayer()->child(kHeroHighlight)->setVisible(false);
    for (const auto& h : m_heroes)
        if (h.second) h.second->hideSelected();
    if (m_seatsPanel) m_seatsPanel->hideSelectedSeat();
}

int GameScene::aimCard(int cardId, Vec2 world, const engine::Touch* touch) {
    // The card id picks the kind of target: 3 and 4 aim at a lot, 5 up to just below kRemoteDice
    // at a hero or seat, and the rest at a road position. Heroes are tested first because they
    // need the touch point itself, not a map cell.
    if (cardId > 0 && cardId < PropCardPanel::kRemoteDice && cardId >= 5)
        return pointOutHero(cardId, world, touch);
    // The point as (map x, distance below the map's top edge).
    const CGameMap& board = CGameControl::instance()->board();
    // The map scrolls, so its offset is taken out of the touch, and y is turned to count down from
    // the top edge. With a map 1000 high, an inner position of (-150, -200) and a touch at (400,
    // 500), x is 550 and the distance below the top is 1000 - 200 - 500 = 300.
    const Vec2 inner = m_root->innerPosition();
    const int x = static_cast<int>(world.x - inner.x);
    const int below = static_cast<int>(board.height() + inner.y - world.y);
    const CGameMap::Cell cell = CGameMap::cellAt(x, below);
    if (cardId == 3 || cardId == 4) return pointOutHouseGrid(cardId, cell);
    return pointOutRoadGrid(cardId, cell);
}

int GameScene::pointOutRoadGrid(int, CGameMap::Cell cell) {
    const CGameMap& board = CGameControl::instance()->board();
    engine::Node* tip = backgroundLayer()->child(kRoadHighlight);
    const int pos = board.roadGridAt(cell);
    // Off the road the highlight goes out and -1 tells the caller that there is no target here.
    if (pos < 0) {
        tip->setVisible(false);
        return -1;
    }
    tip->setPosition(board.cellOrigin(cell));
    tip->setVisible(true);
    return pos;
}

int GameScene::pointOutHouseGrid(int, CGameMap::Cell cell) {
    const CGameMap& board = CGameControl::instance()->board();
    // There is one highlight for each lot side. All three go out first, since the last move may
    // have lit another one and the early returns below must leave none showing.
    for (int n = 1; n <= 3; ++n)
        backgroundLayer()->child(kHouseHighlight + std::to_string(n))->setVisible(false);
    const int pos = board.houseGridAt(cell);
    const CGameMap::HouseGrid* lot = pos < 0 ? nullptr : board.houseGrid(pos);
    // The side is used to build the child name, "TIP_HOUSE_2" for side 2, so a side outside 1 to 3
    // has no highlight to show and counts as no target.
    if (!lot || !lot->valid || lot->side() < 1 || lot->side() > 3) return -1;
    const auto place = board.housePlace(pos);
    if (!place) return -1;
    engine::Node* tip = backgroundLayer()->child(kHouseHighlight + std::to_string(lot->side()));
    // Anchoring at the top left corner makes `marker` the place of that corner.
    tip->setAnchor(0, 1);
    tip->setPosition(place->marker);
    tip->setVisible(true);
    return pos;
}

int GameScene::pointOutHero(int, Vec2 world, const engine::Touch* touch) {
    // The point tested lies up and to the left of the finger: a touch at (500, 300) probes (460,
    // 340).
    const Vec2 probe(world.x - kProbeShift, world.y + kProbeShift);
    // The map is ordered by seat, so where two figures overlap the lower seat wins. The probe is
    // converted into each figure's own space before the test.
    for (const auto& h : m_heroes) {
        CHero* figure = h.second.get();
        if (figure && figure->contentRect().contains(figure->toNodeSpace(probe))) {
            figure->showSelected();
            return h.first;
        }
    }
    // The second way to aim at a player: the seat's place in the panel. It uses the touch itself,
    // without the shift, and is left out when the caller has no touch.
    if (m_seatsPanel && touch) {
        const int seat = m_seatsPanel->pointOutSeat(touch);
        if (seat >= 0) return seat;
    }
    // Nothing was hit, so the selection of an earlier move is cleared on both the figures and the
    // panel.
    for (const auto& h : m_heroes)
        if (h.second) h.second->hideSelected();
    if (m_seatsPanel) m_seatsPanel->hideSelectedSeat();
    return -1;
}

void GameScene::confirmUsingPropCard(int cardId, int value) {
    engine::log("Use cardid %d on %d", cardId, value);
    hideCardTargets();
    // This sends the request; the card leaves the hand in doPropCardEvent, when the event for it
    // comes back. The remote dice is the exception that shows something at once: its throw starts
    // without waiting.
    CGameControl::instance()->sendUsePropCardAsk(cardId, value);
    if (cardId == PropCardPanel::kRemoteDice && m_dice) m_dice->doThrow();
}

// ---- the prop-card event ----

void GameScene::doPropCardEvent(const cJSON* ev) {
    const int card = json::i32Or(ev, "sub_event", 0);
    const int seat = json::i32Or(ev, "seat", -1);
    const int toSeat = json::i32Or(ev, "to_seat", -1);
    const int myseat = json::i32Or(ev, "myseat", -1);
    // What "param" means depends on the card: a road position for 1 and 2, rounds for 12 and 36,
    // an NPC id for 21, a street for 25 and 26, a lot for 29 and 32, and a direction for 10201.
    const int value = json::i32Or(ev, "param", 0);
    const int rounds = json::i32Or(ev, "rounds", 0);
    CGameCfg* cfg = CGameCfg::instance();

    // Ids up to kFirstMagic are used up and leave the hand; higher ids are magics, which stay and
    // start cooling for `rounds`. The last argument is true here and false in the turn-start
    // countdown.
    if (seat == myseat && m_cardPanel) {
        if (card <= PropCardPanel::kFirstMagic)
            m_cardPanel->delCard(card);
        else
            m_cardPanel->coolMagic(card, rounds, true);
    }
    std::string target;
    // The self case has to come first, or a player who aims a card at himself would be shown by
    // his own name. With no target seat the text stays empty.
    if (toSeat == seat)
        target = cfg->nameText("self");
    else if (toSeat != -1)
        target = nickname(toSeat);
    const std::string nick = nickname(seat);
    const std::string npcName = cfg->nameText("npc_" + std::to_string(value));
    // Arguments are positional: the user's name comes first, and the cases below append the rest
    // in the order the tip text expects them.
    std::vector<TextArg> args{nick};
    // The usual key, for example "on_card5-0". Some cases replace it or clear it, and a cleared
    // key means no tip.
    std::string key = "on_card" + std::to_string(card) + "-0";
    CHero* user = validSeat(seat) ? hero(seat) : nullptr;
    CHero* aimed = validSeat(toSeat) ? hero(toSeat) : nullptr;

    switch (card) {
        case 1:
        case 2:
            // The card's id is the road NPC's: 1 roadblock, 2 dog.
            showNpcOnRoad(value, card);
            break;
        case 3:
        case 4: {
            int a = -1;
            int b = -1;
            // Both lots must be readable before anything changes, so a short list never leaves
            // half a swap.
            if (param(ev, 0, &a) && param(ev, 1, &b)) {
                CHouse* mine = house(a);
                CHouse* theirs = house(b);
                if (mine && theirs && card == 3) {
                    // Card 3 exchanges the buildings: type, level and price are saved from the
                    // first lot before it is overwritten, and the owners stay. Card 4 does the
                    // reverse and exchanges only the owners.
                    const int type = mine->type();
                    const int lev = mine->level();
                    const int price = mine->price();
                    mine->setHouseType(theirs->type());
                    mine->placeLevel(theirs->level());
                    mine->setPrice(theirs->price());
                    theirs->setHouseType(type);
                    theirs->placeLevel(lev);
                    theirs->setPrice(price);
                } else if (mine && theirs) {
                    const int owner = mine->owner();
                    mine->setSeat(theirs->owner());
                    theirs->setSeat(owner);
                }
            } else {
                engine::log("cards: card %d without its two lots, nothing swapped", card);
            }
            args.push_back(target);
            break;
        }
        case 5:
        case 6:
        case 8:
        case 9: {
            // Maps the card to the hero state it gives: 5 to 2, 6 to 3, 8 to 4 and 9 to 6.
            const int state = card == 5 ? 2 : card == 6 ? 3 : card == 8 ? 4 : 6;
            if (aimed) aimed->addState(state, rounds, toSeat);
            args.push_back(target);
            break;
        }
        case 7:
            if (aimed) {
                // Turning changes the direction only; showIdle follows so that the standing
                // picture is chosen again after the turn.
                aimed->face(opposite(aimed->dir()));
                aimed->showIdle();
            }
            args.push_back(target);
            break;
        case 10: {
            int taken = 0;
            if (param(ev, 0, &taken) && m_cardPanel) {
                // Only the local hand is kept here, so the card is added when the local seat took
                // it, removed when the local seat lost it, and ignored for other players.
                if (myseat == seat)
                    m_cardPanel->addCard(taken, 1);
                else if (myseat == toSeat)
                    m_cardPanel->delCard(taken);
            }
            args.push_back(target);
            args.push_back(static_cast<long long>(json::size(json::array(ev, "params"))));
            break;
        }
        case 11:
        case 22:
            args.push_back(target);
            args.push_back(static_cast<long long>(value));
            break;
        case 12:
            // The tie is put on both heroes for the same number of rounds, and each one is given
            // the other's seat.
            if (user) user->addState(kStateTied, value, toSeat);
            if (aimed) aimed->addState(kStateTied, value, seat);
            args.push_back(target);
            args.push_back(static_cast<long long>(value));
            break;
        case 21:
            // The follower changes hands: the user takes its figure and its rounds.
            if (aimed) dropNpc(aimed);
            if (user) {
                CNpc* npc = CNpc::create(value);
                // The label on the figure and the hero's own count start from the same `rounds`.
                if (npc) CRoundsLabel::attach(npc, rounds);
                user->attachNpc(npc, value, rounds, [npc](int dir) { npc->setDir(dir); });
            }
            args.push_back(target);
            args.push_back(npcName);
            break;
        case 23:
            args.push_back(static_cast<long long>(value));
            break;
        case 24:
            if (user) playLongJuanFeng(user->pos(), json::array(ev, "params"));
            break;
        case 25:
            shutdownStreet(value);
            break;
        case 26:
            playTianShi(value);
            break;
        case 37:
            // The figure leaves the road when a position is given; -1 stands for none, since 0
            // could be a position.
            if (json::i32Or(ev, "road_pos", -1) != -1)
                eraseNpcOnRoad(json::i32Or(ev, "road_pos", -1));
            key = "on_card37-" + std::to_string(json::i32Or(ev, "efid", 0));
            args.push_back(npcName);
            break;
        case 27:
        case 28:
            args.push_back(static_cast<long long>(value));
            break;
        case 29:
        case 32:
            if (CHouse* lot = house(value)) lot->setSeat(seat);
            break;
        case 30:
            // The first lot receives the others, so a merge needs at least two.
            if (json::size(json::array(ev, "params")) < 2)
                engine::log("cards: merge with fewer than two lots, nothing merged");
            else
                playMergeHouse(json::array(ev, "params"));
            break;
        case 33:
            if (user) dropNpc(user);
            args.push_back(npcName);
            break;
        case 34:
            // With 0 in "param" there is no NPC to name, so the tip is dropped.
            if (value == 0) key.clear();
            args.push_back(npcName);
            break;
        case 36:
            // 0 rounds adds no sleep, yet the tip is still shown.
            if (value != 0 && aimed) aimed->addState(kStateSleep, value, toSeat);
            args.push_back(static_cast<long long>(value));
            args.push_back(target);
            break;
        case 10201:
            if (user) {
                user->setPos(json::i32Or(ev, "road_pos", 0));
                user->face(value);
                user->showIdle();
                // The hero now stands at another height on the screen, so the drawing order has to
                // be worked out again.
                updateRoadObjZOrder();
            }
            break;
        case 10202:
            key = "on_card10202-" + std::to_string(json::i32Or(ev, "efid", 0));
            break;
        case 10301:
            // A hero who already wears the shield keeps that one; a second child of the same name
            // would survive the single removal at the end of the magic.
            if (user && !user->child(kShield)) {
                CMyAnimation* shield = CMyAnimation::create(CMyAnimation::kShield, 0, nullptr);
                shield->setPosition(user->contentSize().width / 2, user->contentSize().height / 2);
                user->addChild(shield, 1, kShield);
                shield->start();
                updateRoadObjZOrder();
            }
            break;
        case 10302:
            // Covers the lots the seat owns at this moment. The mark is taken off again by
            // doStateEvent when the magic ends.
            for (const auto& h : m_houses)
                if (h.second && h.second->owner() == seat) h.second->doublePrice();
            break;
        // These cards change nothing on the board here; they only show their tip.
        case 10101:
        case 10102:
        case 31:
        case 35:
            break;
        default:
            // Cards 13 to 20 show a tip with the target's name. An id that is not known at all
            // clears the key and shows nothing.
            if (card >= 13 && card <= 20) {
                args.push_back(target);
            } else {
                key.clear();
            }
            break;
    }
    if (key.empty()) return;
    const std::string text = fillText(cfg->tipText(key), args);
    // An empty text ends here, unlike in addTextTip, which passes it on.
    if (text.empty()) return;
    addGameTip(CMyAnimation::create(CMyAnimation::kTextTip, 0, text.c_str()));
}
