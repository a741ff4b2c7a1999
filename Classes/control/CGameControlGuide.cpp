// The novice guide's scripted game: every answer a server would give, built here and queued into
// the receive queue so the ordinary handlers show it.
#include <initializer_list>
#include <memory>
#include <tuple>
#include <utility>

#include "ErrCode.h"
#include "control/CGameControl.h"
#include "engine/Log.h"
#include "net/CClient.h"

namespace {

// The two seats of the guide's game. The value 2 that sendUsePropCardAsk waits for with card 5 is
// the rival's seat here.
constexpr int kOwnSeat = 0;
constexpr int kRivalSeat = 2;
constexpr uint32_t kGuideRoomId = 6268;
constexpr uint32_t kTeacherRoleId = 888;

using Event = Terminal::GameEvent;
using Script = CGameControl::GuideScript;

// The type and sub pair decides how an event is read. Fields a script does not set reach the scene
// as their defaults through extractJsonEvent.
Event event(int type, int sub, int seat) {
    Event e;
    e.set_event(type);
    e.set_sub_event(sub);
    e.set_seat(seat);
    return e;
}

// Event 10/1 hands the turn to a seat. The scripts keep rounds and seconds from running backwards:
// round 1 starts at 0 and 10 seconds, round 2 at 20 and 30, round 3 at 30.
Event turnStart(int seat, int rounds, int gameSecs) {
    Event e = event(10, 1, seat);
    e.set_rounds(rounds);
    e.set_secs(gameSecs);
    return e;
}

// As a 7/1 event it makes extractJsonEvent look up the buyer's on_domain, so the seat must already
// hold a role from pushGuideJoinRoom.
Event bought(int seat, int housePos) {
    Event e = event(7, 1, seat);
    e.set_house_pos(housePos);
    return e;
}

// The steps are the road positions passed, not a dice count, and the last one is where the figure
// stops. A script therefore has to go on from where the seat's previous walk ended.
Terminal::RoundTurn walk(int seat, std::initializer_list<int> steps,
                         std::initializer_list<Event> events) {
    Terminal::RoundTurn turn;
    Terminal::RoundTurn::DiceMotion* motion = turn.mutable_dicemotion();
    motion->set_seat(seat);
    for (int step : steps)
        motion->add_steps(step);
    for (const Event& e : events)
        *motion->add_events() = e;
    return turn;
}

Terminal::OccurGameEvent eventList(std::initializer_list<Event> events) {
    Terminal::OccurGameEvent list;
    for (const Event& e : events)
        *list.add_events() = e;
    return list;
}

// Places both figures and gives the first turn to the player. The later walks depend on these
// positions: the player leaves 8 for 9, the rival leaves 3 for 4.
Terminal::RoundTurn firstRound() {
    Terminal::RoundTurn turn = walk(kOwnSeat, {}, {turnStart(kOwnSeat, 1, 0)});
    for (auto [seat, pos, dir] : {std::tuple{kOwnSeat, 8, 2}, std::tuple{kRivalSeat, 3, 3}}) {
        Terminal::RoundTurn::INIT_SEAT* s = turn.add_init_seats();
        s->set_seat(seat);
        s->set_pos(pos);
        s->set_dir(dir);
        s->set_cash(3000);
        s->set_gems(10);
        s->set_coins(0);
        s->set_tickets(0);
        // Both seats get the same cards, but onRoundTurnRes shows only the player's. Card 23, with
        // a count of 1, is the one guide step 3 waits for.
        for (auto [card, count] : {std::pair{10101, 0}, std::pair{10102, 0}, std::pair{23, 1}}) {
            Common::PbufPair* c = s->add_cards();
            c->set_first(card);
            c->set_second(count);
        }
    }
    return turn;
}

// The closing scene as one list, played in order: the rival pays, the player receives, both seats
// are closed and the result follows. The amounts are fixed numbers and are not worked out from the
// earlier scripts.
Terminal::OccurGameEvent gameEnd() {
    Event rent = event(7, 6, kRivalSeat);
    // House 0 with type 1 is the one the player bought in kWalk1 and built on in kBuild.
    rent.set_house_pos(0);
    rent.set_house_type(1);
    rent.add_params(0);
    // Paying 3000 takes the rival from the starting cash of 3000 to 0.
    rent.set_add_cash(-3000);
    rent.set_cur_cash(0);
    Event income = event(7, 5, kOwnSeat);
    income.set_add_cash(1000);
    income.set_cur_cash(4000);
    Event rivalOut = event(10, 8, kRivalSeat);
    rivalOut.set_param(0);
    Event ownOut = event(10, 8, kOwnSeat);
    ownOut.set_param(1);
    Event over = event(10, 9, 0);
    for (auto [seat, score, win] :
         {std::tuple{kOwnSeat, 88, true}, std::tuple{kRivalSeat, 8, false}}) {
        Terminal::GamePayNode* node = over.add_nodes();
        node->set_seat(seat);
        node->set_exp(score);
        node->set_coins(score);
        node->set_wealth(score);
        node->set_win(win);
    }
    return eventList({rent, income, rivalOut, ownOut, over});
}

}  // namespace

// Picks the walk that belongs to the guide step. A throw at another step, such as 4, gets the
// empty turn, so the scene still receives an answer and nothing moves.
CGameControl::GuideScript CGameControl::guideThrowScript() const {
    switch (m_role.guiding()) {
        case 2:
            return Script::kWalk1;
        case 3:
            return Script::kWalk2;
        case 5:
            return Script::kWalk3;
        default:
            return Script::kEmptyTurn;
    }
}

// Builds the scripted answer and queues it at the end. The command starts as kRoundTurn, so a case
// with another kind of body must change it, or the wrong handler would parse the body. Positions
// and rounds carry on from script to script, so changing one means checking those after it.
void CGameControl::pushGuideScript(GuideScript script) {
    uint16_t command = cmd::kRoundTurn;
    std::string body;
    switch (script) {
        case Script::kEmptyTurn:
            body = Terminal::RoundTurn().SerializeAsString();
            break;
        case Script::kRound1:
            body = firstRound().SerializeAsString();
            break;
        case Script::kWalk1:
            // Five steps take the player from 8 to 13, where house 0 is bought and the turn passes
            // to the rival.
            body = walk(kOwnSeat, {9, 10, 11, 12, 13},
                        {bought(kOwnSeat, 0), turnStart(kRivalSeat, 1, 10)})
                       .SerializeAsString();
            break;
        case Script::kRivalWalk1:
            body =
                walk(kRivalSeat, {4, 5, 6, 7}, {bought(kRivalSeat, 2), turnStart(kOwnSeat, 2, 20)})
                    .SerializeAsString();
            break;
        case Script::kRemoteDice: {
            // For event 9 the sub number is the card's id: 23 here and 5 in kFreeze.
            Event card = event(9, 23, kOwnSeat);
            card.set_to_seat(kOwnSeat);
            // The face is 1 whatever was picked, to agree with the single step from 13 to 14 in
            // kWalk2.
            card.set_param(1);
            command = cmd::kOccurGameEvent;
            body = eventList({card}).SerializeAsString();
            break;
        }
        case Script::kWalk2: {
            // Offers a build and starts no new turn, so the game waits for the player. The choice
            // in sendBuildHouseAsk then queues kBuild, which passes the turn on.
            Event offer = event(7, 2, kOwnSeat);
            offer.set_house_pos(1);
            offer.set_param(300);
            body = walk(kOwnSeat, {14}, {offer}).SerializeAsString();
            break;
        }
        case Script::kBuild: {
            Event built = event(7, 3, kOwnSeat);
            built.set_house_pos(0);
            built.set_house_type(1);
            built.set_house_lev(1);
            built.set_house_price(2000);
            command = cmd::kOccurGameEvent;
            body = eventList({built, turnStart(kRivalSeat, 2, 30)}).SerializeAsString();
            break;
        }
        case Script::kRivalWalk2:
            // Goes on from 7, where kRivalWalk1 ended, and opens round 3 for the player.
            body = walk(kRivalSeat, {8, 9, 10, 11},
                        {bought(kRivalSeat, 1), turnStart(kOwnSeat, 3, 30)})
                       .SerializeAsString();
            break;
        case Script::kPurchase: {
            Terminal::BuyPropCardRes res;
            // Card 5 is the one guide step 4 expects to be played. The 6 gems are the new total
            // after the 10 of the first round, not a price.
            res.set_cardid(5);
            res.set_cur_gems(6);
            res.set_idx(7);
            command = cmd::kBuyPropCard;
            body = res.SerializeAsString();
            break;
        }
        case Script::kFreeze: {
            Event card = event(9, 5, kOwnSeat);
            card.set_to_seat(kRivalSeat);
            card.set_rounds(1);
            command = cmd::kOccurGameEvent;
            body = eventList({card}).SerializeAsString();
            break;
        }
        case Script::kWalk3:
            body = walk(kOwnSeat, {15, 16}, {turnStart(kRivalSeat, 3, 30)}).SerializeAsString();
            break;
        case Script::kEnd:
            body = walk(kRivalSeat, {12}, {}).SerializeAsString();
            // The function queues one body at its end, so the rival's last walk has to be queued
            // here. That also puts it ahead of the closing events.
            pushGuideBody(cmd::kRoundTurn, body);
            command = cmd::kOccurGameEvent;
            body = gameEnd().SerializeAsString();
            break;
        case Script::kQuitRoom: {
            Terminal::QuitRoomRes res;
            res.set_seat(kOwnSeat);
            // The player leaves, so the rival's seat is named as host.
            res.set_hostseat(kRivalSeat);
            command = cmd::kQuitRoom;
            body = res.SerializeAsString();
            break;
        }
    }
    pushGuideBody(command, body);
}

void CGameControl::pushGuideFastMatch() {
    Terminal::FastMatchRes res;
    res.set_autotype(1);
    pushGuideBody(cmd::kFastMatch, res.SerializeAsString());
}

// Must be handled before the scripts run, because the handlers read looks from the room's roles:
// the teacher's dice 201 for a motion and domain 302 for a purchase. For the player only the role
// id is filled in.
void CGameControl::pushGuideJoinRoom() {
    Terminal::JoinRoomRes res;
    Terminal::JoinRoomRes::RoomData* room = res.mutable_room();
    room->set_roomid(kGuideRoomId);
    room->set_playernum(2);
    room->set_gamemode(1);
    room->set_mapname("map1");
    room->set_automatch(1);
    Terminal::JoinRoomRes::RoomRole* own = res.add_roles();
    own->set_seat(kOwnSeat);
    own->set_ready(true);
    own->mutable_role()->set_roleid(m_role.roleid());
    Terminal::JoinRoomRes::RoomRole* teacher = res.add_roles();
    teacher->set_seat(kRivalSeat);
    teacher->set_ready(true);
    Common::RoleData* role = teacher->mutable_role();
    role->set_roleid(kTeacherRoleId);
    role->set_sex(2);
    role->set_on_hero(103);
    role->set_on_dice(201);
    role->set_on_domain(302);
    role->set_nickname(CGameCfg::instance()->nameText("teacher"));
    role->set_avatar(CGameCfg::strValue(CGameCfg::instance()->sys(), "icon_url"));
    pushGuideBody(cmd::kJoinRoom, res.SerializeAsString());
}

// Wraps a body as a successful answer and gives it to the client's queue, which takes over the
// message. The handler runs later, so callers must not expect the model to have changed on return.
void CGameControl::pushGuideBody(uint16_t command, const std::string& body) {
    auto msg = std::make_unique<cmsg>();
    msg->cmd = command;
    msg->err = err::kOk;
    msg->data = body;
    m_client.pushMsg(std::move(msg));
}
