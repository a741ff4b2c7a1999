// Board events: gems, prison, bank, hospital, card grids, news, the NPCs on the road and the
// gods behind a hero, the effects that act on a landing, state countdowns, the tornado and the
// angel, and the text tip each one shows.
#include <cstdio>
#include <string>
#include <vector>

#include "config/CGameCfg.h"
#include "config/TextFormat.h"
#include "control/CGameControl.h"
#include "engine/CallFunc.h"
#include "engine/Delay.h"
#include "engine/JumpTo.h"
#include "engine/Log.h"
#include "engine/MoveTo.h"
#include "engine/RemoveSelf.h"
#include "engine/Sequence.h"
#include "engine/ui/Text.h"
#include "game/CGameMap.h"
#include "game/CHero.h"
#include "game/CHouse.h"
#include "game/CMyAnimation.h"
#include "game/CNpc.h"
#include "game/CRoundsLabel.h"
#include "game/CSeatsPanel.h"
#include "game/GameScene.h"
#include "json/Json.h"

namespace {

// Event types, matched against the table's rows. The two enums after this one hold sub-types: the
// first for kState, the second for kEffect.
enum {
    kGem = 1,
    kPrison = 2,
    kBank = 3,
    kHospital = 4,
    kCard = 5,
    kNews = 6,
    kNpc = 8,
    kState = 10,
    kEffect = 11
};
enum { kNpcAppears = 2, kNpcCountdown = 3, kCountdown = 4, kMagicEnds = 7 };
enum { kNpcActs = 1, kCardActs = 2, kHotelTip = 3, kPrisonTip = 4 };

// Hero state ids for addState and delState. A countdown event carries the same ids in "param",
// where 9 and 11 are taken for the hotel stay and the NPC, so a hero state numbered 9 or 11 would
// never reach delState.
constexpr int kStatePrison = 1;
constexpr int kStateBlessed = 5;
constexpr int kStateKnockedOut = 7;
constexpr int kStateAsleep = 8;
constexpr int kCountHotel = 9;
constexpr int kCountNpc = 11;
constexpr int kMagicShield = 10301;
constexpr int kMagicDoublePrice = 10302;
constexpr int kLandGod = 12;
constexpr int kMuddleGod = 11;
constexpr int kRoadblock = 1;
constexpr int kChest = 13;

// The tip texts were filled into a 256-byte buffer: 255 bytes and the terminator.
constexpr size_t kTipBytes = 255;
constexpr float kNpcStandDrop = -24;
constexpr float kTornadoStepSecs = 0.2f;
constexpr float kTornadoJumpSecs = 0.3f;
constexpr float kAngelStepSecs = 0.3f;
constexpr float kJumpHeight = 256;
constexpr float kAngelAbove = 100;
constexpr const char* kPrisonEffect = "PRISON";
// Must equal the name GameSceneCard.cpp gives the shield child, or the shield would stay on the
// hero after the magic ends.
constexpr const char* kShield = "MAGIC_FREE_SHIELD";

int field(const cJSON* event, const char* key) {
    return json::i32Or(event, key, 0);
}

// Items that are not numbers are dropped, so the result can be shorter than the list: [3, "x", 7]
// gives 3 and 7.
std::vector<int> numbers(const cJSON* list) {
    std::vector<int> out;
    for (const cJSON* item : json::items(list))
        if (cJSON_IsNumber(item)) out.push_back(item->valueint);
    return out;
}

// The limit counts bytes, not characters: a text made of three-byte characters reaches it after 85
// of them.
std::string tip(const std::string& key, const std::vector<TextArg>& args = {}) {
    return utf8Cut(fillText(CGameCfg::instance()->tipText(key), args), kTipBytes);
}

// The name is the key by which a road NPC is found again, so adding and erasing must both build it
// here. Position 7 gives "NPC07"; two digits are the minimum, so 123 gives "NPC123" and stays
// distinct.
std::string npcName(int roadPos) {
    char name[32];
    std::snprintf(name, sizeof name, "NPC%02d", roadPos);
    return name;
}

bool isNeighbour(const CGameMap& board, int from, int to) {
    // Relies on the direction constants from kNorth to kEast being consecutive.
    for (int dir = CGameMap::kNorth; dir <= CGameMap::kEast; ++dir)
        if (board.neighbour(from, dir) == to) return true;
    return false;
}

// A missing "myseat" becomes -1 while a missing "seat" becomes 0, so an event without "myseat" is
// not taken as local.
bool isLocal(const cJSON* event) {
    return field(event, "seat") == json::i32Or(event, "myseat", -1);
}

}  // namespace

void GameScene::addEventRows(CGameDispatch& table) {
    // Landings have one sub-type. Gems keep theirs: the turn rows already set the seat's gems
    // for any gem event, and this one adds the tip.
    table.addEvent(kGem, 0, "doGemEvent", [](GameScene& s, const cJSON* e) { s.doGemEvent(e); });
    // Shown with its own tip here; news 2 calls the same method with `quiet` set, because it
    // brings a tip of its own.
    table.addEvent(kPrison, CGameDispatch::kAnySub, "doPrisonEvent",
                   [](GameScene& s, const cJSON* e) { s.doPrisonEvent(e, false); });
    table.addEvent(kBank, CGameDispatch::kAnySub, "doBankEvent",
                   [](GameScene& s, const cJSON* e) { s.doBankEvent(e); });
    table.addEvent(kHospital, CGameDispatch::kAnySub, "doHospitalEvent",
                   [](GameScene& s, const cJSON* e) { s.doHospitalEvent(e); });
    table.addEvent(kCard, CGameDispatch::kAnySub, "doCardEvent",
                   [](GameScene& s, const cJSON* e) { s.doCardEvent(e); });
    table.addEvent(kNews, CGameDispatch::kAnySub, "doNewsEvent",
                   [](GameScene& s, const cJSON* e) { s.doNewsEvent(e); });
    table.addEvent(kNpc, CGameDispatch::kAnySub, "doNpcEvent",
                   [](GameScene& s, const cJSON* e) { s.doNpcEvent(e); });
    table.addEvent(kEffect, CGameDispatch::kAnySub, "doEffectEvent",
                   [](GameScene& s, const cJSON* e) { s.doEffectEvent(e); });
    // The turn start, cash and the end of the game are other features' rows of event 10.
    for (int sub : {kNpcAppears, kNpcCountdown, kCountdown, kMagicEnds})
        table.addEvent(kState, sub, "doStateEvent",
                       [](GameScene& s, const cJSON* e) { s.doStateEvent(e); });
}

// Both hooks are replaced together. buildCardFurniture points them at the card panel; until then a
// gained or lost card is only logged.
void GameScene::setHandHooks(std::function<void(int)> add, std::function<void(int)> del) {
    m_handAdd = std::move(add);
    m_handDel = std::move(del);
}

void GameScene::addHandCard(int cardId) {
    if (m_handAdd)
        m_handAdd(cardId);
    else
        engine::log("game: no card panel for card %d gained", cardId);
}

void GameScene::delHandCard(int cardId) {
    if (m_handDel)
        m_handDel(cardId);
    else
        engine::log("game: no card panel for card %d lost", cardId);
}

// An empty text is passed on as well, and the handlers below use that for an event they do not
// know.
void GameScene::addTextTip(const std::string& text) {
    addGameTip(CMyAnimation::create(CMyAnimation::kTextTip, 0, text.c_str()));
}

std::string GameScene::nickname(int seat) const {
    // Looks in the map directly instead of calling hero(), so asking for a seat that is not there,
    // such as a "to_seat" of -1, gives "" without a log line.
    const auto it = m_heroes.find(seat);
    if (it == m_heroes.end() || !it->second) return "";
    const engine::Node* plate = it->second->child(CHero::kNamePlate);
    const auto* name =
        plate ? dynamic_cast<const engine::ui::Text*>(plate->child("NAME")) : nullptr;
    return name ? name->string() : "";
}

void GameScene::doGemEvent(const cJSON* event) {
    // "cur_gem" is the new total and "add_gem" the change: the panel is set to the first and the
    // tip tells the second. Before the first round turn there is no panel and only the tip
    // remains.
    if (m_seatsPanel) m_seatsPanel->setSeatGems(field(event, "seat"), field(event, "cur_gem"));
    addTextTip(tip("on_gem", {field(event, "add_gem")}));
}

void GameScene::doPrisonEvent(const cJSON* event, bool quiet) {
    const int rounds = field(event, "param");
    // A seat without a hero skips the state and the bars, but the tip below still comes.
    if (CHero* figure = hero(field(event, "seat"))) {
        figure->addState(kStatePrison, rounds, 0);
        const engine::Vec2 foot(figure->contentSize().width / 2, 0);
        // Bars left from an earlier stay go first, so that no more than one child carries this
        // name.
        figure->removeChild(kPrisonEffect);
        CMyAnimation* bars = CMyAnimation::create(CMyAnimation::ANI_PRISON, 0, nullptr);
        bars->setAnchor(0.5f, 0);
        bars->setPosition(foot);
        figure->addChild(bars, 0, kPrisonEffect);
        bars->start();
        if (rounds == 0) {
            // Released at once: the bars close, then open again.
            const engine::Animation* closing = CMyAnimation::animation(CMyAnimation::ANI_PRISON);
            // The release waits as long as the closing bars play. If that animation is missing the
            // wait is 0 and the release follows straight away.
            const float secs = closing ? static_cast<float>(closing->duration()) : 0.0f;
            // The action runs on the hero itself, so the pointer the callback holds belongs to the
            // node that is carrying the action out.
            figure->runAction(engine::Sequence::create(
                {engine::Delay::create(secs), engine::CallFunc::create([figure, foot] {
                     figure->delState(kStatePrison, 0, 0);
                     CMyAnimation* open =
                         CMyAnimation::create(CMyAnimation::kPrisonLeft, 0, nullptr);
                     open->setAnchor(0.5f, 0);
                     open->setPosition(foot);
                     figure->addChild(open);
                     open->start();
                 })}));
        }
        updateRoadObjZOrder();
    }
    if (!quiet) addTextTip(tip("on_prison-0"));
}

void GameScene::doBankEvent(const cJSON* event) {
    // The arguments are seat, change and total: the change floats above the hero while the total
    // becomes the seat's coins.
    changeSeatCash(field(event, "seat"), field(event, "add_cash"), field(event, "cur_cash"));
    addTextTip(tip("on_bank", {field(event, "add_cash")}));
}

void GameScene::doHospitalEvent(const cJSON* event) {
    changeSeatCash(field(event, "seat"), field(event, "add_cash"), field(event, "cur_cash"));
    addTextTip(tip("on_hospital", {field(event, "add_cash")}));
}

void GameScene::doCardEvent(const cJSON* event) {
    const std::vector<int> cards = numbers(json::array(event, "add_cards"));
    // The tip with the number of cards is for everyone, but the cards themselves go only into the
    // local hand, and only when the local seat drew them.
    if (isLocal(event))
        for (int id : cards)
            addHandCard(id);
    addTextTip(tip("on_card", {static_cast<long long>(cards.size())}));
}

void GameScene::doNewsEvent(const cJSON* event) {
    const int sub = field(event, "sub_event");
    CMyAnimation* paper = CMyAnimation::create(CMyAnimation::kNews, sub, nullptr);
    // The newspaper picture goes up before the number is checked, so an unknown news still shows
    // it, followed by an empty tip.
    m_uiLayer->addChild(paper, kTipZ);
    paper->start();

    const int seat = field(event, "seat");
    const int param = field(event, "param");
    const std::string key = "on_news" + std::to_string(sub);
    switch (sub) {
        case 1:
        case 3:
            // News 1 and 3 treat the listed lots alike and differ in the text: the one for 1 takes
            // a number. A lot without a house is passed over and the rest go on.
            for (int pos : numbers(json::array(event, "params")))
                if (CHouse* h = house(pos)) h->floorHouse(false);
            addTextTip(sub == 1 ? tip(key, {param}) : tip(key));
            return;
        case 2:
            // The hero is moved first, because doPrisonEvent ends by sorting the road objects by
            // their height on the screen. It reads the same event, so "param" is the length of the
            // stay and 0 means release at once.
            if (CHero* figure = hero(seat)) figure->setPos(field(event, "road_pos"));
            doPrisonEvent(event, true);
            addTextTip(tip(key));
            return;
        case 4:
            if (CHero* figure = hero(seat)) figure->addState(kStateAsleep, param, 0);
            addTextTip(tip(key));
            return;
        case 5:
            // The cards go from the local hand only when the event is about the local seat; the
            // others see the tip alone.
            if (isLocal(event))
                for (int id : numbers(json::array(event, "params")))
                    delHandCard(id);
            addTextTip(tip(key));
            return;
        case 6:
        case 8:
            // News 6 and 8 do the same to the coins and differ in the text, since the key contains
            // the number.
            changeSeatCash(seat, field(event, "add_cash"), field(event, "cur_cash"));
            addTextTip(tip(key, {field(event, "add_cash")}));
            return;
        case 7:
            if (isLocal(event)) addHandCard(param);
            addTextTip(tip(key));
            return;
        case 9:
            addTextTip(tip(key, {param}));
            return;
        case 10:
            if (CHero* figure = hero(seat)) figure->addState(kStateBlessed, param, 0);
            addTextTip(tip(key, {param}));
            return;
        default:
            engine::log("game: news %d is not one of 1-10, an empty tip", sub);
            addTextTip("");
            return;
    }
}

void GameScene::doNpcEvent(const cJSON* event) {
    const int id = field(event, "sub_event");
    const CNpc::Kind* kind = CNpc::kind(id);
    // Without a known kind nothing happens at all: no picture, no effect, no tip, and the NPC on
    // the road is left standing.
    if (!kind) {
        engine::log("game: NPC %d is not one of 1-13, skipped", id);
        return;
    }
    // The roadblock and the chest have no large picture, but their effects and tips follow like
    // the others'.
    if (id != kRoadblock && id != kChest) {
        CMyAnimation* picture = CMyAnimation::create(CMyAnimation::kNpcPicture, id, nullptr);
        m_uiLayer->addChild(picture, kTipZ);
        picture->start();
    }
    const int seat = field(event, "seat");
    const int param = field(event, "param");
    const int rounds = field(event, "rounds");
    CHero* figure = hero(seat);
    const std::string key = "on_npc" + std::to_string(id) + "-0";
    std::string text;
    switch (id) {
        case 2:
            if (figure) {
                figure->addState(kStateKnockedOut, param, 0);
                figure->inSWoon();
            }
            text = tip(key, {param});
            break;
        case 3:
            changeSeatCash(seat, field(event, "add_cash"), field(event, "cur_cash"));
            text = tip(key, {param});
            break;
        case 4:
        case 13:
            if (m_seatsPanel) m_seatsPanel->setSeatGems(seat, field(event, "cur_gem"));
            text = tip(key, {param});
            break;
        case 9:
            if (isLocal(event))
                for (int card : numbers(json::array(event, "params")))
                    delHandCard(card);
            text = tip(key, {param});
            break;
        case 10:
            if (isLocal(event))
                for (int card : numbers(json::array(event, "params")))
                    addHandCard(card);
            text = tip(key, {param});
            break;
        case kMuddleGod:
            // The sleep lasts `rounds`, the same number the attached figure gets below, so both
            // run out together. Losing the figure early through a card lifts the sleep too, in
            // dropNpc.
            if (figure) figure->addState(kStateAsleep, rounds, 0);
            text = tip(key, {rounds});
            break;
        default:
            text = tip(key);
            break;
    }
    // An NPC of a kind that attaches goes behind the hero with a label of its rounds. The callback
    // lets the hero turn the figure whenever he turns himself.
    if (kind->attaches && figure) {
        if (CNpc* god = CNpc::create(id)) {
            CRoundsLabel::attach(god, rounds);
            figure->attachNpc(god, id, rounds, [god](int dir) { god->setDir(dir); });
        }
    }
    // The NPC that acted leaves its grid. The default is -1 and not the usual 0, because 0 could
    // be a real position.
    const int roadPos = json::i32Or(event, "road_pos", -1);
    if (roadPos != -1) eraseNpcOnRoad(roadPos);
    addTextTip(text);
}

void GameScene::doEffectEvent(const cJSON* event) {
    const int sub = field(event, "sub_event");
    const int param = field(event, "param");
    const int seat = field(event, "seat");
    // Picks one of several texts for the same NPC or card: NPC 9 with "efid" 2 uses "on_npc9-2".
    const std::string efid = std::to_string(field(event, "efid"));
    std::string text;
    switch (sub) {
        case kNpcActs:
            // These two have a single text, so "efid" is not used and no name is filled in.
            if (param == 7 || param == 8) {
                text = tip("on_npc" + std::to_string(param) + "-0");
            } else if (param == kLandGod) {
                // The land god also changes the board: the lot goes to the seat before the tip
                // tells of it. The other NPCs in this branch change nothing here beyond the text.
                if (CHouse* lot = house(field(event, "house_pos"))) lot->setSeat(seat, 0);
                text = tip("on_npc12-" + efid, {nickname(seat)});
            } else if (param == 2 || param == 5 || param == 6 || param == 9 || param == 10 ||
                       param == 11) {
                text = tip("on_npc" + std::to_string(param) + "-" + efid, {nickname(seat)});
            } else {
                // The text stays empty, and the call at the end of the method still hands it on as
                // a tip.
                engine::log("game: NPC %d does not act, an empty tip", param);
            }
            break;
        case kCardActs:
            // Card 12 ties two players and names both; card 25 names nobody. The two magics use
            // the ending "-1", as "-0" is the text doPropCardEvent shows when they are cast.
            if (param == 12)
                text = tip("on_card12-" + efid,
                           {nickname(seat), nickname(json::i32Or(event, "to_seat", -1))});
            else if (param == 25)
                text = tip("on_card25-" + efid);
            else if (param == kMagicShield || param == kMagicDoublePrice)
                text = tip("on_card" + std::to_string(param) + "-1", {nickname(seat)});
            else
                engine::log("game: card %d does not act, an empty tip", param);
            break;
        case kHotelTip:
            text = tip("on_hotel", {nickname(seat)});
            break;
        case kPrisonTip:
            text = tip("on_prison-1", {nickname(seat)});
            break;
        default:
            engine::log("game: effect %d is not one of 1-4, an empty tip", sub);
            break;
    }
    addTextTip(text);
}

void GameScene::doStateEvent(const cJSON* event) {
    const int sub = field(event, "sub_event");
    const int seat = field(event, "seat");
    const int param = field(event, "param");
    const int rounds = field(event, "rounds");
    switch (sub) {
        case kNpcAppears:
            showNpcOnRoad(field(event, "road_pos"), param);
            return;
        case kNpcCountdown:
            // While rounds remain the figure stays as it is; only 0 takes it off the road.
            if (rounds == 0) eraseNpcOnRoad(field(event, "road_pos"));
            return;
        case kCountdown:
            // The hotel and NPC numbers must be tested before the last branch, which hands
            // whatever is left to the hero as a state id.
            if (param == kCountHotel) {
                quitHotel(seat, rounds, field(event, "road_pos"));
            } else if (param == kCountNpc) {
                if (CHero* figure = hero(seat)) figure->eraseNpc(rounds);
            } else if (CHero* figure = hero(seat)) {
                // "to_seat" matters for a state that involves a second player, as the tie of card
                // 12 does; -1 means there is none.
                figure->delState(param, rounds, json::i32Or(event, "to_seat", -1));
            }
            return;
        case kMagicEnds:
            // The event also comes with rounds still left, and then the effect stays.
            if (rounds != 0) return;
            if (param == kMagicShield) {
                if (CHero* figure = hero(seat)) figure->removeChild(kShield);
            } else if (param == kMagicDoublePrice) {
                // Matches by the present owner: a lot the seat has lost since the cast is not
                // touched here.
                for (const auto& entry : m_houses)
                    if (entry.second && entry.second->owner() == seat)
                        entry.second->removeChild(CHouse::kDoublePrice);
            } else {
                engine::log("game: magic %d has no effect to end", param);
            }
            return;
        default:
            engine::log("game: state event %d is not a board event, skipped", sub);
            return;
    }
}

void GameScene::showNpcOnRoad(int roadPos, int npcId) {
    // The position is checked before anything is made, so a wrong one costs a log line and leaves
    // the road as it was.
    const std::optional<engine::Vec2> centre = CGameControl::instance()->roadGridPos(roadPos);
    if (!centre) {
        engine::log("game: road NPC %d at road position %d, not on the board: skipped", npcId,
                    roadPos);
        return;
    }
    CNpc* npc = CNpc::create(npcId);
    // This test comes before the erase, so an id that yields no figure does not remove the NPC
    // already standing there.
    if (!npc) return;
    // One per grid: a second one replaces the first.
    eraseNpcOnRoad(roadPos);
    npc->setDir(CGameMap::kWest);
    engine::Vec2 at = *centre;
    const auto& offsets = CGameCfg::instance()->npcOffsets();
    const auto offset = offsets.find(npcId);
    // An NPC listed in the offsets is shifted by its own amount, and all of them by the common
    // drop. A centre of (400, 300) with an offset of (10, 5) gives (410, 305 - 24) = (410, 281).
    if (offset != offsets.end()) at = at + engine::Vec2(offset->second.x, offset->second.y);
    npc->setPosition(at + engine::Vec2(0, kNpcStandDrop));
    roadLayer()->addChild(npc, 0, npcName(roadPos));
    npc->setTag(roadPos);
    // Sorting has to follow the insertion, since the figure was added with z 0 and has no place in
    // the order yet.
    updateRoadObjZOrder();
}

void GameScene::eraseNpcOnRoad(int roadPos) {
    // Also called for grids that hold no NPC, by showNpcOnRoad before it adds one and by the
    // tornado at every step.
    roadLayer()->removeChild(npcName(roadPos));
}

void GameScene::playLongJuanFeng(int fromPos, const cJSON* steps) {
    const CGameControl* control = CGameControl::instance();
    const std::optional<engine::Vec2> start = control->roadGridPos(fromPos);
    if (!start) {
        engine::log("game: tornado from road position %d, not on the board: skipped", fromPos);
        return;
    }
    CMyAnimation* wind = CMyAnimation::create(CMyAnimation::ANI_TORNADO, 0, nullptr);
    wind->setPosition(*start);
    roadLayer()->addChild(wind);
    wind->start();

    // The whole way is put together now and played later as one sequence: a move, then the removal
    // at that grid, step by step. `to` is captured by value, as the loop variable is gone by then.
    std::vector<engine::Action*> path;
    int last = fromPos;
    for (int to : numbers(steps)) {
        const std::optional<engine::Vec2> centre = control->roadGridPos(to);
        if (!centre) {
            engine::log("game: tornado step %d is not on the board, skipped", to);
            // `last` keeps its value, so the next step is measured from where the wind really
            // stands and not from the skipped position.
            continue;
        }
        // Adjoining grids are reached by a straight move of 0.2 seconds, others by a jump of 0.3.
        // From 5 with steps 6 and 20, where only 6 adjoins 5, the way takes 0.5 seconds.
        const bool near = isNeighbour(control->board(), last, to);
        path.push_back(
            near ? static_cast<engine::Action*>(engine::MoveTo::create(kTornadoStepSecs, *centre))
                 : engine::JumpTo::create(kTornadoJumpSecs, *centre, kJumpHeight, 1));
        // Runs once the move before it has ended, so an NPC vanishes when the wind arrives. The
        // starting grid is cleared only if it is among the steps.
        path.push_back(engine::CallFunc::create([this, to] { eraseNpcOnRoad(to); }));
        last = to;
    }
    // Comes last so that the wind goes after its final step; with no steps it is the whole
    // sequence and the wind goes at once.
    path.push_back(engine::RemoveSelf::create());
    // The wind is a child of this scene's layer: it never outlives the scene it calls into.
    wind->runAction(engine::Sequence::create(path));
}

void GameScene::playTianShi(int street) {
    const CGameControl* control = CGameControl::instance();
    const CGameMap::Street* s = control->board().street(street);
    // The empty list must be caught here, because front() below needs at least one road position.
    if (!s || s->roads.empty()) {
        engine::log("game: angel over street %d, which has no road: skipped", street);
        return;
    }
    const std::optional<engine::Vec2> first = control->roadGridPos(s->roads.front());
    if (!first) return;
    // Added to the start and to every target, so the angel keeps the same height of 100 above the
    // grid centres.
    const engine::Vec2 lift(0, kAngelAbove);
    CMyAnimation* angel = CMyAnimation::create(CMyAnimation::kAngel, 0, nullptr);
    angel->setPosition(*first + lift);
    roadLayer()->addChild(angel);
    angel->start();

    const CGameMap& board = control->board();
    std::vector<engine::Action*> path;
    int last = s->roads.front();
    // The start is where the angel appears, so the loop begins at the second road position and
    // compares with the lot of this one.
    const CGameMap::RoadGrid* lastGrid = board.roadGrid(last);
    int lastHouse = lastGrid ? lastGrid->house : -1;
    for (std::size_t i = 1; i < s->roads.size(); ++i) {
        const int to = s->roads[i];
        const std::optional<engine::Vec2> centre = control->roadGridPos(to);
        const CGameMap::RoadGrid* grid = board.roadGrid(to);
        // A position that cannot be placed is left out of the way; `last` and `lastHouse` stay at
        // the grid before it.
        if (!centre || !grid) continue;
        const bool near = isNeighbour(board, last, to);
        // One branch needs the cast, because the two actions are different pointer types and the
        // conditional has to yield a single one.
        path.push_back(
            near ? static_cast<engine::Action*>(
                       engine::MoveTo::create(kAngelStepSecs, *centre + lift))
                 : engine::JumpTo::create(kAngelStepSecs, *centre + lift, kJumpHeight, 1));
        const int lot = grid->house;
        // Neighbouring grids can serve the same lot, and a lot should rise once per pass: grids of
        // lots 8, 8, 9 reached from lot 7 raise 8 once and 9 once. A grid without a lot has -1 and
        // raises nothing.
        if (lot != -1 && lot != lastHouse)
            path.push_back(engine::CallFunc::create([this, lot] {
                // The house is looked up when the angel arrives, not when the way is planned, so
                // no pointer has to stay valid during the flight.
                if (CHouse* h = house(lot)) h->levelUp();
            }));
        lastHouse = lot;
        last = to;
    }
    // Ends the sequence by taking the angel out of the road layer, after the last lot has been
    // raised.
    path.push_back(engine::RemoveSelf::create());
    angel->runAction(engine::Sequence::create(path));
}
