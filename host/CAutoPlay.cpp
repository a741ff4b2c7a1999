#include "host/CAutoPlay.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>

#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/Log.h"
#include "engine/TextInput.h"
#include "engine/testing/TestDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/DigitText.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/CDice.h"
#include "game/CGameDump.h"
#include "game/CGameMap.h"
#include "game/CHero.h"
#include "game/CHouse.h"
#include "game/CProCardStore.h"
#include "game/CSeatNode.h"
#include "game/CSeatsPanel.h"
#include "game/CStatement.h"
#include "game/GameScene.h"
#include "game/PropCardPanel.h"
#include "host/CHostScript.h"
#include "host/CLaunchMeter.h"

namespace {

constexpr int kPressGap = 20;    // frames between presses, about a third of a second
constexpr int kMaxRepeats = 12;  // the same press in a row before it rests
constexpr int kRestFrames = 600;
constexpr const char* kSeatsWithGuest[] = {"//SEAT1/AVATAR", "//SEAT2/AVATAR", "//SEAT3/AVATAR"};
constexpr int kShopEvery = 3;    // own turns: the store on the first, the fourth, ...
constexpr int kStoreWait = 120;  // frames to wait for the store's stock
// A dragged card's picture hangs up and to the left of the finger: its middle goes on the target.
constexpr float kAimShift = 40;
constexpr int kFirstSeatCard = 5;  // 5-22 are played on a seat
constexpr int kLastSeatCard = 22;
constexpr int kRoadLook = 3;       // road grids ahead of a hero to drop a card on
constexpr float kScreenEdge = 40;  // a drop this near the screen's edge is not aimed
constexpr int kUseButton = -1;     // the follow-up of a picked card: the use button, or a dice face
// A map page swiped scrolls for 0.3 s before its counter turns.
constexpr int kPageTurnFrames = 40;
constexpr int kMaxPageSwipes = 12;   // swipes that do not reach the map asked for, then it gives up
constexpr float kSwipeReach = 0.4f;  // of the pages' width, each side of their middle

bool shownAt(const engine::TestDriver& d, const std::string& path) {
    return CHostScript::shown(d.find(path));
}

// The node when it is shown and its middle is not scrolled out of `view`'s rectangle, or null.
const engine::Node* inView(const engine::Node* node, const engine::Node* view) {
    if (!CHostScript::shown(node) || !CHostScript::shown(view)) return nullptr;
    const engine::Vec2 middle = engine::TestDriver::centreOf(node);
    return view->contentRect().contains(view->toNodeSpace(middle)) ? node : nullptr;
}

bool playedOnSeat(int card) {
    return card >= kFirstSeatCard && card <= kLastSeatCard;
}

bool playedOnRoad(int card) {
    return card == 1 || card == 2;  // a roadblock or a dog in a rival's way
}

bool playedOnLot(int card) {
    return card == 3 || card == 4;
}

// Cards autoplay knows how to play against a rival.
bool againstRival(int card) {
    return playedOnSeat(card) || playedOnRoad(card) || playedOnLot(card);
}

// A map cell's middle on the screen, when a person could drop a card there: on the screen and
// above the hand strip.
std::optional<engine::Vec2> cellOnScreen(const GameScene& game, int x, int y, float strip) {
    const CGameMap& board = CGameControl::instance()->board();
    const engine::Vec2 at =
        game.backgroundLayer()->toWorldSpace(CGameMap::cellCentre(x, y, board.height()));
    const engine::Size vis = engine::Director::getInstance()->visibleSize();
    if (at.x < kScreenEdge || at.x > vis.width - kScreenEdge || at.y < strip + kScreenEdge ||
        at.y > vis.height - kScreenEdge)
        return std::nullopt;
    return at;
}

// The first road grid on the screen in the few a seat's hero walks next (the way it faces).
std::optional<engine::Vec2> roadAhead(const GameScene& game, int seat, float strip) {
    const auto found = game.heroes().find(seat);
    if (found == game.heroes().end() || !found->second) return std::nullopt;
    const CGameMap& board = CGameControl::instance()->board();
    int pos = found->second->pos();
    const int dir = found->second->dir();
    for (int step = 0; step < kRoadLook; ++step) {
        const CGameMap::RoadGrid* g = board.roadGrid(pos);
        if (!g) return std::nullopt;
        pos = dir == CHero::DIR_NORTH   ? g->north
              : dir == CHero::DIR_SOUTH ? g->south
              : dir == CHero::DIR_WEST  ? g->west
                                        : g->east;
        const CGameMap::RoadGrid* next = pos < 0 ? nullptr : board.roadGrid(pos);
        if (!next) return std::nullopt;
        if (auto at = cellOnScreen(game, next->x, next->y, strip)) return at;
    }
    return std::nullopt;
}

// A lot of the seat's on the screen.
std::optional<engine::Vec2> lotOf(const GameScene& game, int seat, float strip) {
    const CGameMap& board = CGameControl::instance()->board();
    for (const auto& [pos, house] : game.houses()) {
        const CGameMap::HouseGrid* lot = house ? board.houseGrid(pos) : nullptr;
        if (!lot || house->owner() != seat) continue;
        if (auto at = cellOnScreen(game, lot->x, lot->y, strip)) return at;
    }
    return std::nullopt;
}

bool fill(const engine::TestDriver& d, const std::string& path, const std::string& text) {
    auto* field = dynamic_cast<engine::TextInput*>(d.find(path));
    if (!field) return false;
    if (field->inputText().empty()) field->setInputText(text);
    return true;
}

}  // namespace

CAutoPlay::CAutoPlay(std::string user) : m_user(std::move(user)) {
    if (m_user.empty())
        m_user =
            "auto" + std::to_string(getpid()) + "x" + std::to_string(std::time(nullptr) % 100000);
}

bool CAutoPlay::gameUnderWay() const {
    engine::TestDriver d;
    return m_begun || d.find("//" + std::string(GameScene::kName)) != nullptr;
}

bool CAutoPlay::boardMoving(const GameScene& game) {
    for (const auto& entry : game.heroes())
        if (entry.second && entry.second->walking()) return true;
    return false;
}

bool CAutoPlay::resting(const std::string& what) const {
    return what == m_restingTap && m_frame < m_restUntil;
}

bool CAutoPlay::pressAt(const engine::Vec2& at, const std::string& what) {
    if (resting(what)) return false;
    m_repeats = what == m_lastTap ? m_repeats + 1 : 0;
    if (m_repeats >= kMaxRepeats) {
        engine::log("autoplay: %s pressed %d times in a row; left alone for a while", what.c_str(),
                    m_repeats);
        m_restingTap = what;
        m_restUntil = m_frame + kRestFrames;
        m_repeats = 0;
        return false;
    }
    engine::TestDriver driver;
    driver.tap(at);
    ++m_taps;
    m_lastTap = what;
    m_quietUntil = m_frame + kPressGap;
    engine::log("autoplay: tap %s", what.c_str());
    return true;
}

bool CAutoPlay::pressNode(engine::Node* node, const std::string& what) {
    return CHostScript::shown(node) && pressAt(engine::TestDriver::centreOf(node), what);
}

bool CAutoPlay::press(const std::string& path) {
    engine::TestDriver driver;
    return pressNode(driver.find(path), path);
}

bool CAutoPlay::followGuide() {
    engine::TestDriver d;
    for (engine::Node* next : d.findAll("BTN_CONTINUE"))
        if (pressNode(next, "BTN_CONTINUE")) return true;
    if (!CHostScript::shown(d.find("//TEACHER"))) return false;
    for (engine::Node* hand : d.findAll("HAND")) {
        // The hand blinks: its target is what must be shown.
        engine::Node* target = hand->parent();
        if (CHostScript::shown(target) &&
            pressAt(target->toWorldSpace(hand->position()), "the guide's hand"))
            return true;
    }
    return false;
}

void CAutoPlay::startDrag(const engine::Vec2& from, const engine::Vec2& to, const std::string& what,
                          bool playsCard) {
    m_dragFrom = from;
    m_dragTo = to;
    m_dragWhat = what;
    m_dragPlaysCard = playsCard;
    m_dragStep = 0;
}

void CAutoPlay::letGo() {
    m_followUp = 0;
    if (m_dragStep < 0) return;
    if (m_dragStep > 0) {
        engine::EventDispatcher& input = engine::Director::getInstance()->input();
        input.touchMoved(0, m_dragFrom);
        input.touchEnded(0, m_dragFrom);
    }
    m_dragStep = -1;
    engine::log("autoplay: %s let go over the hand", m_dragWhat.c_str());
}

void CAutoPlay::stepDrag() {
    engine::EventDispatcher& input = engine::Director::getInstance()->input();
    if (m_dragStep == 0) {
        input.touchBegan(0, m_dragFrom);
    } else if (m_dragStep <= CHostScript::kDragMoves) {
        const float t = static_cast<float>(m_dragStep) / CHostScript::kDragMoves;
        input.touchMoved(0, m_dragFrom + (m_dragTo - m_dragFrom) * t);
    } else {
        input.touchEnded(0, m_dragTo);
        m_dragStep = -1;
        if (m_dragPlaysCard) ++m_cardsPlayed;
        m_quietUntil = m_frame + (m_dragPlaysCard ? kPressGap : kPageTurnFrames);
        engine::log("autoplay: drag %s", m_dragWhat.c_str());
        return;
    }
    ++m_dragStep;
}

bool CAutoPlay::turnMapPage() {
    if (m_map <= 0) return false;
    engine::TestDriver d;
    const auto* counter = dynamic_cast<engine::ui::Text*>(d.find("//CREATE_ROOM/PAGE_COUNTER"));
    engine::Node* pages = d.find("//CREATE_ROOM/MAPS");
    if (!counter || !CHostScript::shown(pages)) return false;
    // The counter reads "n / count", as a person sees it.
    int shown = 0;
    int count = 0;
    if (std::sscanf(counter->string().c_str(), "%d / %d", &shown, &count) != 2) {
        engine::log("autoplay: map counter \"%s\" not understood; the room is made as shown",
                    counter->string().c_str());
        m_map = 0;
        return false;
    }
    if (shown == m_map) {
        m_pageSwipes = 0;
        return false;
    }
    if (m_map > count || m_pageSwipes >= kMaxPageSwipes) {
        engine::log("autoplay: map %d not reached (%d of %d shown); the room is made on it", m_map,
                    shown, count);
        m_map = 0;
        return false;
    }
    ++m_pageSwipes;
    // A swipe to the left brings the next page.
    const engine::Vec2 middle = engine::TestDriver::centreOf(pages);
    const engine::Vec2 reach(pages->contentSize().width * kSwipeReach * (shown < m_map ? 1 : -1),
                             0);
    startDrag(middle + reach, middle - reach,
              "the map pages from " + std::to_string(shown) + " towards " + std::to_string(m_map),
              false);
    return true;
}

// Opens the store to buy once its stock is there (the free refresh of a turn replaces it).
void CAutoPlay::shop(const GameScene& game) {
    CProCardStore* store = game.cardStore();
    const CSeatsPanel* seats = game.seatsPanel();
    if (!store || !seats || seats->getSeatGems() <= 0) return;
    if (store->freeRefreshDue()) m_bought.clear();
    if (press("//" + std::string(GameScene::kStoreButton))) {
        m_buying = true;
        m_storeOpened = m_frame;
    }
}

bool CAutoPlay::useCard(const GameScene& game) {
    PropCardPanel* hand = game.cardPanel();
    const CSeatsPanel* seats = game.seatsPanel();
    if (!hand || !seats) return false;
    // A rival still in the game.
    int rival = -1;
    for (const auto& [seat, hero] : game.heroes())
        if (seat != seats->mySeat() && hero && !hero->child("GAMEOVER") && rival < 0) rival = seat;
    const engine::Node* rivalItem = rival < 0 ? nullptr : inView(seats->seatItem(rival), seats);
    const engine::ui::ListView* list = hand->handList();
    const float strip = list->contentSize().height;
    const auto& cards = hand->hand();
    // The card tried last turn is still held as often (a magic: it does not cool down): the
    // server refused it; not again this game.
    if (m_tried != 0 &&
        (m_tried > PropCardPanel::kFirstMagic ? hand->cooling(m_tried) == 0
                                              : hand->count(m_tried) >= m_triedCount))
        m_refused.insert(m_tried);
    m_tried = 0;
    // A card against the rival first; else one for the own seat.
    for (const bool onRival : {true, false}) {
        for (size_t i = 0; i < cards.size(); ++i) {
            const int card = cards[i].first;
            const engine::Node* slot = inView(list->item(i), list);
            if (!slot || hand->cooling(card) > 0 || againstRival(card) != onRival ||
                m_refused.count(card))
                continue;
            const std::string what = "card " + std::to_string(card);
            const engine::Vec2 from = engine::TestDriver::centreOf(slot);
            std::optional<engine::Vec2> onto;
            std::string where;
            if (playedOnSeat(card) && rivalItem) {
                onto =
                    engine::TestDriver::centreOf(rivalItem) + engine::Vec2(kAimShift, -kAimShift);
                where = "a rival's seat";
            } else if (playedOnRoad(card) && rival >= 0) {
                onto = roadAhead(game, rival, strip);
                where = "the road ahead of a rival";
            } else if (playedOnLot(card) && rival >= 0) {
                onto = lotOf(game, rival, strip);
                where = "a rival's lot";
            } else if (card == PropCardPanel::kLeap) {
                onto = roadAhead(game, seats->mySeat(), strip);
                where = "the road ahead";
            }
            if (onto) {
                startDrag(from, *onto, what + " onto " + where);
                m_tried = card;
                m_triedCount = cards[i].second;
                return true;
            }
            if (PropCardPanel::usedByButton(card) || card == PropCardPanel::kRemoteDice) {
                // Picked first; the use button or a face of the dice panel follows.
                if (!pressAt(from, what)) return false;
                m_tried = card;
                m_triedCount = cards[i].second;
                m_followUp = card == PropCardPanel::kRemoteDice ? 1 + m_ownTurns % 6 : kUseButton;
                return true;
            }
        }
    }
    return false;
}

bool CAutoPlay::playCards(const GameScene& game) {
    if (m_followUp != 0) {
        const int next = m_followUp;
        m_followUp = 0;
        PropCardPanel* hand = game.cardPanel();
        engine::Node* button = nullptr;
        std::string what = PropCardPanel::kUseButton;
        if (next == kUseButton && hand) {
            button = hand->useButton();
        } else if (hand) {
            what = "FACE" + std::to_string(next);
            if (const auto* faces =
                    dynamic_cast<engine::ui::ListView*>(hand->dicePanel()->child("FACES")))
                button = faces->item(what);
        }
        if (button && pressNode(button, what)) {
            ++m_cardsPlayed;
            return true;
        }
    }
    if (m_shopDue) {
        m_shopDue = false;
        shop(game);
        if (m_buying) return true;
    }
    if (m_useDue) {
        m_useDue = false;
        return useCard(game);
    }
    return false;
}

void CAutoPlay::tick() {
    ++m_frame;
    if (m_dragStep >= 0) {
        stepDrag();
        return;
    }
    if (m_frame < m_quietUntil) return;
    engine::TestDriver d;

    // Launch: the login panel, then a new role.
    if (shownAt(d, "//LOGIN_PANEL/BTN_LOGIN")) {
        fill(d, "//LOGIN_PANEL/USR", m_user);
        fill(d, "//LOGIN_PANEL/PW", "pw-" + m_user);
        press("//LOGIN_PANEL/BTN_LOGIN");
        m_quietUntil = m_frame + 3 * kPressGap;
        return;
    }
    if (shownAt(d, "//NICKNAME") && shownAt(d, "//BTN_OK") && !shownAt(d, "//GAME_SCENE")) {
        // Short, and different for different accounts.
        const size_t kNickRange = 10000000;
        fill(d, "//NICKNAME", "A" + std::to_string(std::hash<std::string>{}(m_user) % kNickRange));
        if (press("//BTN_OK")) return;
    }

    if (followGuide()) return;

    // The game: the statement's close, a build dialog, the dice.
    engine::Node* close = d.find("//STATEMENT_CLOSE");
    size_t rows = 0;  // the statement's, one a seat
    if (CHostScript::shown(close)) {
        if (const auto* statement =
                dynamic_cast<const CStatement*>(d.find("//" + std::string(CStatement::kName))))
            rows = statement->count();
        // The last walk may still be on its way under the statement: a look at the board once
        // it has ended.
        if (const GameScene* game = GameScene::of(d.scene())) {
            if (boardMoving(*game)) return;
            m_lastDump = CGameDump::text(*game, false);
        }
    }
    if (pressNode(close, "//STATEMENT_CLOSE")) {
        ++m_games;
        engine::log("autoplay: statement %d of %zu seat(s)", m_games, rows);
        m_begun = false;
        m_refused.clear();
        m_tried = 0;
        // Memory at the same point of every game, for a soak's growth figure.
        engine::log("autoplay: statement %d closed, rss_mb %.1f", m_games,
                    CLaunchMeter::residentMb());
        return;
    }
    const GameScene* game = GameScene::of(d.scene());
    // The card store: a card it can play, within its gems, then closed.
    if (CProCardStore* store = game ? game->cardStore() : nullptr; CHostScript::shown(store)) {
        const bool stocked = store->slot(0) && store->slot(0)->tag() != 0;
        if (m_buying && (!stocked || m_frame - m_storeOpened < kPressGap) &&
            m_frame - m_storeOpened < kStoreWait)
            return;
        if (m_buying) {
            m_buying = false;
            const int gems = game->seatsPanel() ? game->seatsPanel()->getSeatGems() : 0;
            // A card for the rival first, else one the use button plays.
            for (const bool onRival : {true, false}) {
                for (int i = 0; i < CProCardStore::kSlots; ++i) {
                    engine::ui::Widget* slot = store->slot(i);
                    const auto* price =
                        slot ? dynamic_cast<engine::ui::DigitText*>(slot->child("GEMS")) : nullptr;
                    const int card = slot ? slot->tag() : 0;
                    const bool wanted =
                        onRival ? againstRival(card) : PropCardPanel::usedByButton(card);
                    if (!price || !wanted || m_bought.count(i) ||
                        std::atoi(price->string().c_str()) > gems)
                        continue;
                    if (pressNode(slot->child("BUY"), "the store's card " + std::to_string(card))) {
                        m_bought.insert(i);
                        return;
                    }
                }
            }
        }
        pressNode(store->child(CProCardStore::kClose), "the store's close");
        return;
    }
    if (shownAt(d, "//SELECT_HOUSE")) {
        if (engine::Node* option = d.find("//SELECT_HOUSE/*/OPTION0")) pressNode(option, "OPTION0");
        press("//SELECT_HOUSE/BTN_OK");
        return;
    }
    if (auto* dice = dynamic_cast<CDice*>(d.find("//DICE")); dice && dice->enabled()) {
        if (m_diceSince < 0) {
            m_diceSince = m_frame;
            ++m_ownTurns;
            m_shopDue = m_ownTurns % kShopEvery == 1;
            m_useDue = true;
        }
        if (game && playCards(*game)) return;
        if (m_frame - m_diceSince >= m_throwPause && pressNode(dice, "//DICE")) m_diceSince = -1;
        return;
    }
    m_diceSince = -1;
    if (d.find("//GAME_SCENE")) return;

    // The room: a computer player in, then begin.
    if (shownAt(d, "//ROOM/BEGIN")) {
        bool guest = false;
        for (const char* seat : kSeatsWithGuest)
            guest = guest || shownAt(d, seat);
        if (guest) {
            if (press("//DLG_INVITE/CLOSE")) return;
            if (press("//ROOM/BEGIN")) m_begun = true;
            return;
        }
        if (press("//SEND_INVITE")) return;
        if (!shownAt(d, "//DLG_INVITE")) press("//ROOM/INVITE");
        return;
    }
    // The lobby: a custom room of the defaults, on the map asked for.
    if (turnMapPage()) return;
    if (press("//CREATE_ROOM/OK")) return;
    if (shownAt(d, "//HEAD_FRAME")) press("//CUSTOM_ROOM");
}
