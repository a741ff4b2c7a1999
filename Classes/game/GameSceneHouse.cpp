// Houses: lots bought, built, levelled, rented, closed, merged and demolished (event type 7).
#include <vector>

#include "control/CGameControl.h"
#include "engine/Blink.h"
#include "engine/CallFunc.h"
#include "engine/Delay.h"
#include "engine/Log.h"
#include "engine/Sequence.h"
#include "game/BuildHouse.h"
#include "game/CDice.h"
#include "game/CGameMap.h"
#include "game/CHero.h"
#include "game/CHouse.h"
#include "game/CMyAnimation.h"
#include "game/GameScene.h"
#include "json/Json.h"

namespace {

// addHouseRows registers this number with the dispatcher, so it has to match the type the events
// arrive with.
constexpr int kHouseEvent = 7;
// Compared directly with the event's sub_event number in doHouseEvent, so renumbering an entry
// would send events to the wrong case.
enum HouseSub {
    kBought = 1,
    kMayBuild = 2,
    kBuilt = 3,
    kLevel = 4,
    kRentReceived = 5,
    kRentPaid = 6,
    kReplaced = 7,
    kPrice = 8,
    kStreetReopened = 9,
    kDemolished = 10,
};
// Six blinks over two seconds, about a third of a second for each.
constexpr float kRentBlinkSeconds = 2.0f;
constexpr int kRentBlinks = 6;
constexpr float kHotelLeaveSeconds = 1.0f;

// A missing key reads as 0. For sub_event that matches no case, so such an event ends in the
// default branch and is only logged.
int field(const cJSON* event, const char* key) {
    return json::i32Or(event, key, 0);
}

// Guards the cases that give a lot an owner or put a guest in a hotel; a failed check is logged
// and the caller drops that work.
bool validSeat(int seat, const char* what) {
    if (seat >= 0 && seat <= 3) return true;
    engine::log("house event %s: seat %d is outside 0-3, skipped", what, seat);
    return false;
}

// A range test, so it relies on the house types being consecutive from TYPE_EMPTY to TYPE_HOTEL.
bool validType(int type) {
    if (type >= CHouse::TYPE_EMPTY && type <= CHouse::TYPE_HOTEL) return true;
    engine::log("house event: house type %d is not 0-3, skipped", type);
    return false;
}

// The whole numbers of an event's "params"; anything else in it is logged and left out.
std::vector<int> positions(const cJSON* list) {
    std::vector<int> out;
    for (const cJSON* p : json::items(list)) {
        if (auto v = json::asI32(p))
            out.push_back(*v);
        else
            engine::log("house event: a position that is not a number, skipped");
    }
    return out;
}

}  // namespace

// One row takes every sub-event of the type; doHouseEvent does the splitting, so a new sub-event
// needs a new case there and no new row.
void GameScene::addHouseRows(CGameDispatch& table) {
    table.addEvent(kHouseEvent, CGameDispatch::kAnySub, "doHouseEvent",
                   [](GameScene& s, const cJSON* event) { s.doHouseEvent(event); });
}

// The common fields are read once, before the switch, whether or not the sub-event uses them.
// Cases that need a lot look it up by house_pos and leave quietly when there is none.
void GameScene::doHouseEvent(const cJSON* event) {
    const int sub = field(event, "sub_event");
    const int seat = field(event, "seat");
    const int pos = field(event, "house_pos");
    switch (sub) {
        case kBought: {
            if (!validSeat(seat, "lot bought")) return;
            CHouse* h = house(pos);
            if (!h) return;
            h->setSeat(seat, field(event, "on_domain"));
            h->onHouse();
            return;
        }
        case kMayBuild: {
            CHouse* h = house(pos);
            if (!h) return;
            // Only the seat whose own turn it is to build gets the dialog. The lookup by name
            // keeps a repeated event from stacking a second one on top.
            if (seat == field(event, "myseat") && !child(BuildHouse::kName)) {
                if (BuildHouse* dlg = BuildHouse::create(field(event, "param")))
                    addChild(dlg, BuildHouse::kZOrder, BuildHouse::kName);
                // A restored turn start shook the dice again; the turn's throw is behind it.
                if (m_dice && m_dice->enabled()) {
                    m_dice->reset();
                    m_dice->setEnabled(false);
                }
            }
            h->onHouse();
            return;
        }
        case kBuilt:
        case kReplaced: {
            CHouse* h = house(pos);
            const int type = field(event, "house_type");
            if (!h || !validType(type)) return;
            h->setHouseType(type);
            h->setPrice(field(event, "house_price"));
            // Both cases share this path; the flag is true only when a house is replaced, and only
            // a fresh build closes the build dialog below.
            h->setHouseLev(field(event, "house_lev"), sub == kReplaced);
            if (sub == kBuilt) removeChild(BuildHouse::kName);
            h->onHouse();
            return;
        }
        case kLevel: {
            CHouse* h = house(pos);
            if (!h) return;
            h->setHouseLev(field(event, "house_lev"), false);
            h->setPrice(field(event, "house_price"));
            h->onHouse();
            return;
        }
        case kRentReceived:
            changeSeatCash(seat, field(event, "add_cash"), field(event, "cur_cash"));
            return;
        case kRentPaid: {
            const int paid = field(event, "add_cash");
            // The event carries the rent as a positive amount, so it is negated here: add_cash 300
            // is passed on as a change of -300.
            changeSeatCash(seat, -paid, field(event, "cur_cash"));
            for (int p : positions(json::array(event, "params"))) {
                CHouse* counted = house(p);
                if (!counted || !counted->groundMarker()) continue;
                // Ends whatever the marker was still running, so a second rent soon after the
                // first restarts the blink instead of overlapping it.
                counted->groundMarker()->stopAllActions();
                counted->groundMarker()->runAction(
                    engine::Blink::create(kRentBlinkSeconds, kRentBlinks));
            }
            // The markers have blinked by now for any rent; only a hotel that was really paid for
            // goes on to the stay.
            if (field(event, "house_type") != CHouse::TYPE_HOTEL || paid <= 0) return;
            if (!validSeat(seat, "hotel stay")) return;
            CHouse* hotel = house(pos);
            if (!hotel) return;
            const int rounds = field(event, "param");
            CMyAnimation* banner = CMyAnimation::create(CMyAnimation::kHotelStay, rounds, nullptr);
            // The guest goes in once the banner is over; the banner is the scene's, so it never
            // outlives the scene or the house.
            banner->addAction(engine::CallFunc::create([this, seat, pos, rounds] {
                // The banner takes time, so the state is checked afresh when it ends: the game may
                // be over, or the lot merged away, which is why the house is looked up again by
                // position.
                if (gameOver()) return;
                CHouse* h = house(pos);
                if (!h) return;
                if (CHero* guest = hero(seat)) guest->reveal(false);
                h->stayHotel(seat, rounds);
                // With rounds 0 the guest goes in and comes out again after one second. With
                // rounds 2 the hero stays hidden here, and GameScene::quitHotel reveals it when
                // called with 0 rounds.
                if (rounds != 0) return;
                h->runAction(engine::Sequence::create(
                    {engine::Delay::create(kHotelLeaveSeconds), engine::CallFunc::create([=] {
                         if (CHero* guest = hero(seat)) guest->reveal(true);
                         h->quitHotel(seat, 0);
                     })}));
            }));
            uiLayer()->addChild(banner, kTipZ);
            banner->start();
            return;
        }
        case kPrice: {
            if (CHouse* h = house(pos)) h->setPrice(field(event, "house_price"));
            return;
        }
        case kStreetReopened:
            reopenStreet(field(event, "param"));
            return;
        case kDemolished:
            for (int p : positions(json::array(event, "params")))
                if (CHouse* h = house(p)) h->floorHouse(true);
            return;
        default:
            engine::log("house event %d has nothing to show, skipped", sub);
            return;
    }
}

// The board knows which lots make up a street; positions without a house on the scene are passed
// over. An unknown street changes nothing.
void GameScene::shutdownStreet(int street) {
    const CGameMap::Street* s = CGameControl::instance()->board().street(street);
    if (!s) return;
    for (int p : s->houses)
        if (CHouse* h = house(p)) h->shutdown();
}

void GameScene::reopenStreet(int street) {
    const CGameMap::Street* s = CGameControl::instance()->board().street(street);
    if (!s) return;
    for (int p : s->houses)
        if (CHouse* h = house(p)) h->reopen();
}

// roadPos is a road square, not a lot, so the board translates it to the house beside it. The
// house is told the remaining rounds each time, but the hero reappears only at 0.
void GameScene::quitHotel(int seat, int rounds, int roadPos) {
    const CGameMap::RoadGrid* road = CGameControl::instance()->board().roadGrid(roadPos);
    if (!road) return;
    CHouse* h = house(road->house);
    if (!h) return;
    h->quitHotel(seat, rounds);
    if (rounds == 0) {
        if (CHero* guest = hero(seat)) guest->reveal(true);
    }
}

// Folds the listed lots into the first one, which must have a house. For example, 4, 9, 4, 12 with
// no house on 12 gives lots 4 and 9: house 9 goes and house 4 stays.
void GameScene::playMergeHouse(const cJSON* housePositions) {
    const std::vector<int> given = positions(housePositions);
    if (given.empty()) {
        engine::log("merge: no lots, nothing merged");
        return;
    }
    const int first = given[0];
    engine::RefPtr<CHouse> kept(house(first));
    if (!kept) return;
    // Only lots with a house, each once: a repeat or a lot without a house would leave the
    // registry pointing at a house that is gone.
    std::vector<int> lots{first};
    for (std::size_t i = 1; i < given.size(); ++i) {
        const int p = given[i];
        bool seen = false;
        for (int l : lots)
            seen = seen || l == p;
        if (seen) {
            engine::log("merge: lot %d named again, skipped", p);
            continue;
        }
        if (!house(p)) continue;
        lots.push_back(p);
    }
    if (lots.size() < 2) {
        engine::log("merge: lot %d has nothing to merge with", first);
        return;
    }
    CGameMap& board = CGameControl::instance()->board();
    // The board merges first, and a result of 0 stops here while the registry and the scene are
    // still untouched.
    const int total = board.mergeLots(lots);
    if (total == 0) return;
    engine::log("HeBing final house %d", first);
    for (std::size_t i = 1; i < lots.size(); ++i) {
        const int p = lots[i];
        const auto it = m_houses.find(p);
        if (it == m_houses.end()) continue;
        // Holds the house through the erase, since its marker and node still have to be detached
        // afterwards.
        engine::RefPtr<CHouse> gone = it->second;
        m_houses.erase(it);
        if (gone->groundMarker()) gone->groundMarker()->removeFromParent();
        gone->removeFromParent();
        engine::log("HeBing erase %d", p);
    }
    // The kept house takes the tile id the board returned for the whole group, then is floored
    // with false, where a demolition passes true.
    kept->setTileId(total);
    kept->floorHouse(false);
}
