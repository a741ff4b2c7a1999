// The board-game feature: the game connection's asks and the handlers of the board's commands.
#include <memory>
#include <utility>

#include "ErrCode.h"
#include "control/CGameControl.h"
#include "control/CModelLock.h"
#include "control/ParseBody.h"
#include "engine/Log.h"
#include "net/CClient.h"

namespace {
// The card store's refresh prices in the guide game.
constexpr int kGuideRefreshTicket = 2;
// Sent in the EnterGame body that pushGuideEnterGame builds, so onEnterGameRes hands the guide's
// prices to the game scene the same way as a server's.
constexpr int kGuideRefreshCoin = 100;
}  // namespace

// Appends its rows, so those other features put into the same table stay. A row ties a command id
// to its member handler and a printable name. The guide relies on these rows too: its scripted
// answers carry the same command ids.
void CGameControl::addGameHandlers(HandlerTable& table) {
    table.insert(table.end(),
                 {
                     {cmd::kEnterGame, &CGameControl::onEnterGameRes, "onEnterGameRes"},
                     {cmd::kOccurGameEvent, &CGameControl::onOccurGameEvent, "onOccurGameEvent"},
                     {cmd::kRoundTurn, &CGameControl::onRoundTurnRes, "onRoundTurnRes"},
                     {cmd::kRestoreRoom, &CGameControl::onRestoreRoom, "onRestoreRoom"},
                     {cmd::kRestoreFighting, &CGameControl::onRestoreGameing,
                      "onRestoreGameing"},
                     {cmd::kRefreshCardStore, &CGameControl::onRefreshCardStoreRes,
                      "onRefreshCardStoreRes"},
                     {cmd::kBuyPropCard, &CGameControl::onBuyPropCardRes, "onBuyPropCardRes"},
                 });
}

// Introduces the player on the game connection with the room id and the session. The lock argument
// is passed through to sendAsk, where the other asks of the board fix it to true.
void CGameControl::sendPlayerConnectAsk(bool lock) {
    Terminal::PlayerConnectAsk ask;
    int game;
    ask.set_roomid(m_room.roomid());
    {
        // Session and connection are copied in one guarded block, so the ask cannot pair the
        // session of one game with the connection of another. sendAsk runs after the block ends
        // because the model lock is a leaf.
        CModelLock guard;
        ask.set_session(m_gameSession);
        game = m_gameConn;
    }
    sendAsk(game, cmd::kPlayerConnect, &ask, lock);
}

// During the guide both arguments are ignored: guideThrowScript picks the walk from the guide step
// alone, and the answer arrives through the receive queue like a real one.
void CGameControl::sendThrowDiceAsk(bool doubleDice, int dir) {
    if (m_role.guiding() != 0) {
        engine::log("ThrowDiceAsk: the novice guide is running, nothing sent");
        pushGuideScript(guideThrowScript());
        return;
    }
    Terminal::ThrowDiceAsk ask;
    ask.set_double_dice(doubleDice);
    ask.set_dir(dir);
    int game;
    {
        // Only the copy of the connection is guarded; the ask goes out with the lock released.
        CModelLock guard;
        game = m_gameConn;
    }
    sendAsk(game, cmd::kThrowDice, &ask, true);
}

// The value goes out as the card's param, whose sense depends on the card. During the guide just
// two plays get an answer: card 23 at step 3, with whatever value, and card 5 at step 4 with value
// 2. Other plays are logged and dropped, so the script cannot be taken off its path.
void CGameControl::sendUsePropCardAsk(int cardId, int value) {
    if (m_role.guiding() != 0) {
        engine::log("UsePropCardAsk: the novice guide is running, nothing sent");
        const int step = m_role.guiding();
        if (step == 3 && cardId == 23) {
            // The face picked throws the dice as well.
            pushGuideScript(GuideScript::kRemoteDice);
            // Queued after the card event, so the card is shown before the figure moves. At step 3
            // guideThrowScript yields kWalk2, the single step that fits the scripted face of 1.
            pushGuideScript(guideThrowScript());
        } else if (step == 4 && cardId == 5 && value == 2) {
            // Only onto the other seat, where the guide's hand shows the drag.
            pushGuideScript(GuideScript::kFreeze);
        }
        return;
    }
    Terminal::UsePropCardAsk ask;
    ask.set_cardid(cardId);
    ask.set_param(value);
    sendAsk(gameConn(), cmd::kUsePropCard, &ask, true);
}

void CGameControl::sendRefreshCardStoreAsk(int tokenType) {
    if (m_role.guiding() != 0) {
        // The tutorial's store keeps its scripted stock; there is no game server to ask.
        engine::log("RefreshCardStoreAsk: the novice guide is running, nothing sent");
        return;
    }
    Terminal::RefreshCardStoreAsk ask;
    ask.set_token_type(tokenType);
    sendAsk(gameConn(), cmd::kRefreshCardStore, &ask, true);
}

// In the guide the choice does not matter: whichever idx and pcard come in, the one scripted
// purchase is queued as the answer.
void CGameControl::sendBuyPropCardAsk(int idx, int pcard) {
    if (m_role.guiding() != 0) {
        engine::log("BuyPropCardAsk: the novice guide is running, nothing sent");
        pushGuideScript(GuideScript::kPurchase);
        return;
    }
    Terminal::BuyPropCardAsk ask;
    ask.set_idx(idx);
    ask.set_pcard(pcard);
    sendAsk(gameConn(), cmd::kBuyPropCard, &ask, true);
}

// The coins and tickets in the answer are totals, so they replace the held values instead of being
// added to them.
void CGameControl::onRefreshCardStoreRes(const cmsg& msg) {
    Terminal::RefreshCardStoreRes res;
    if (!parseBody(msg, res)) return;
    // Filled even on a refusal, so the totals are kept either way.
    m_role.setCoins(res.cur_coins());
    m_role.setTickets(res.cur_tickets());
    // A restore rebuilds the store empty and its turn start makes a free refresh due again; when
    // this turn's was spent before, the refusal carries the stock of the turn, shown as it is.
    bool rebuilt = false;
    {
        // Read and cleared under one lock, so a restore affects just the first refresh answer
        // after it, whatever that answer's result is. onRestoreGameing sets the flag.
        CModelLock guard;
        rebuilt = m_storeRebuilt;
        m_storeRebuilt = false;
    }
    // All three conditions are needed. After a restore, kRefreshUsed with five items is shown as
    // kOk with those five items. The same answer without a restore before it, or with no items,
    // reaches the scene as the refusal it is.
    const bool kept = rebuilt && msg.err == err::kRefreshUsed && res.items_size() > 0;
    CUIMsg ui = createUIMsg(msg.cmd, kept ? err::kOk : msg.err);
    ui.setInt("tickets", res.cur_tickets());
    ui.setInt("coins", res.cur_coins());
    // The array is attached even when it stays empty, so the scene can rely on the key being
    // there.
    json::Ptr items = json::newArray();
    for (const auto& item : res.items()) {
        json::Ptr entry = json::newObject();
        json::addInt(entry.get(), "cardid", item.first());
        json::addInt(entry.get(), "price", item.second());
        json::pushItem(items.get(), std::move(entry));
    }
    ui.setItem("items", std::move(items));
    pushUIMsg(kQidGame, std::move(ui));
}

// Passes the result on without touching the role: the gems left travel in the message only. A
// refusal takes the same path, so the scene has to look at the error before it uses the card
// fields.
void CGameControl::onBuyPropCardRes(const cmsg& msg) {
    Terminal::BuyPropCardRes res;
    if (!parseBody(msg, res)) return;
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    ui.setInt("myseat", m_role.seat());
    ui.setInt("cardid", res.cardid());
    ui.setInt("cur_gems", res.cur_gems());
    ui.setInt("idx", res.idx());
    // The flag travels as 1 or 0 because the message field is an int.
    ui.setInt("pcard", res.pcard() ? 1 : 0);
    pushUIMsg(kQidGame, std::move(ui));
}

// ---- the board ----

void CGameControl::onEnterGameRes(const cmsg& msg) {
    Terminal::EnterGame res;
    if (!parseBody(msg, res)) return;
    if (msg.err != err::kOk) {
        engine::log("EnterGame err %u, nothing posted", msg.err);
        return;
    }
    // The board is stored before either message is queued, so a scene that reacts to them finds it
    // through takePendingGameMap. In the other order a quick scene could look for the board too
    // early.
    setPendingGameMap(res.gamemap());
    pushUIMsg(kQidRoom, createUIMsg(msg.cmd, msg.err));
    // Two scenes are told: the room gets the plain command, while the game gets kGameEntered with
    // the mode and both refresh prices. The second waits under the game's own queue id.
    CUIMsg start = createUIMsg(uicmd::kGameEntered, err::kOk);
    start.setInt("gamemode", m_room.gamemode());
    start.setInt("refresh_ticket", res.refresh_ticket());
    start.setInt("refresh_coin", res.refresh_coin());
    pushUIMsg(kQidGame, std::move(start));
}

// Parks a board until a scene takes it. A board still waiting from an earlier call is replaced, so
// the latest map wins.
void CGameControl::setPendingGameMap(const Terminal::GameMap& map) {
    // Built (and its faults logged) before the lock: the model lock is a leaf.
    CGameMap board = CGameMap::fromProto(map);
    CModelLock lock;
    m_pendingBoard = std::move(board);
}

// The answer holds only for the moment of the call, since the lock is released on return. Code
// that needs the board should act on the result of takePendingGameMap.
bool CGameControl::hasPendingGameMap() const {
    CModelLock lock;
    return m_pendingBoard.has_value();
}

// Hands the waiting board over once. A second call without a new map returns false and leaves
// m_board as it was.
bool CGameControl::takePendingGameMap() {
    std::optional<CGameMap> board;
    {
        CModelLock lock;
        // Swapping with an empty optional takes the board and clears the slot in one step, which
        // keeps the guarded part short. m_board is assigned after the lock is released.
        board.swap(m_pendingBoard);
    }
    if (!board) return false;
    m_board = std::move(*board);
    return true;
}

// Starts the guide's game by queuing the EnterGame body a server would send, so onEnterGameRes
// does the rest later. On false nothing was queued and the guide is switched off.
bool CGameControl::pushGuideEnterGame() {
    Terminal::EnterGame enter;
    // The map is loaded straight into the message. A load that succeeds but brings no road cells
    // counts as a failure too, because the figures would have nothing to walk on.
    if (!CGameCfg::instance()->loadGuideGameMap(enter.mutable_gamemap()) ||
        enter.gamemap().rgrids_size() == 0) {
        engine::log("guide: the guide map has no road, the guide game does not start");
        // Step 0 means no guide is running, so from here on the asks go to the server again.
        m_role.setGuiding(0);
        return false;
    }
    enter.set_refresh_ticket(kGuideRefreshTicket);
    enter.set_refresh_coin(kGuideRefreshCoin);
    auto msg = std::make_unique<cmsg>();
    msg->cmd = cmd::kEnterGame;
    msg->err = err::kOk;
    msg->data = enter.SerializeAsString();
    m_client.pushMsg(std::move(msg));
    return true;
}

// Sets the current board directly, past the pending slot; a board waiting there is neither used
// nor cleared.
void CGameControl::setGameMap(const Terminal::GameMap& map) {
    m_board = CGameMap::fromProto(map);
}

// ---- game events ----

namespace {

// Seats run from 0 to kSeats - 1. The lower bound counts as well, since the seat comes from a
// message as a signed number.
bool gameSeat(int seat) {
    return seat >= 0 && seat < CRoom::kSeats;
}

// Keeps the order of the field, and an empty field gives an empty array. Callers that want the key
// left out have to check the size first.
json::Ptr intArray(const google::protobuf::RepeatedField<int32_t>& values) {
    json::Ptr items = json::newArray();
    for (int v : values)
        json::pushInt(items.get(), v);
    return items;
}

}  // namespace

// Flattens one event for the scenes, for both event lists and dice motions. The plain numbers are
// written whether set or not, so an unset field arrives as its default. The lists and on_domain
// are added only when they apply, so a reader must cope with those keys missing.
json::Ptr CGameControl::extractJsonEvent(const Terminal::GameEvent& ev) const {
    engine::log(
        "Game event [event%d sub%d param=%d seat%d addgem%d curgem%d addcash%d curcash%d pos%d "
        "lev%d price%d house_type%d]",
        ev.event(), ev.sub_event(), ev.param(), ev.seat(), ev.add_gem(), ev.cur_gem(),
        ev.add_cash(), ev.cur_cash(), ev.house_pos(), ev.house_lev(), ev.house_price(),
        ev.house_type());
    json::Ptr e = json::newObject();
    // A borrowed pointer for the add calls; e keeps the ownership until it is returned.
    cJSON* o = e.get();
    json::addInt(o, "myseat", m_role.seat());
    json::addInt(o, "event", ev.event());
    json::addInt(o, "sub_event", ev.sub_event());
    json::addInt(o, "param", ev.param());
    json::addInt(o, "seat", ev.seat());
    json::addInt(o, "to_seat", ev.to_seat());
    json::addInt(o, "add_gem", ev.add_gem());
    json::addInt(o, "cur_gem", ev.cur_gem());
    json::addInt(o, "add_cash", ev.add_cash());
    json::addInt(o, "cur_cash", ev.cur_cash());
    json::addInt(o, "road_pos", ev.road_pos());
    json::addInt(o, "house_pos", ev.house_pos());
    json::addInt(o, "house_type", ev.house_type());
    json::addInt(o, "house_lev", ev.house_lev());
    json::addInt(o, "house_price", ev.house_price());
    json::addInt(o, "rounds", ev.rounds());
    // The key differs from the field here: secs goes out as game_secs.
    json::addInt(o, "game_secs", ev.secs());
    json::addInt(o, "efid", ev.efid());
    if (ev.params_size() > 0) json::addItem(o, "params", intArray(ev.params()));
    if (ev.add_cards_size() > 0) json::addItem(o, "add_cards", intArray(ev.add_cards()));
    if (ev.nodes_size() > 0) {
        json::Ptr nodes = json::newArray();
        for (const auto& n : ev.nodes()) {
            json::Ptr node = json::newObject();
            json::addInt(node.get(), "seat", n.seat());
            json::addInt(node.get(), "exp", n.exp());
            json::addInt(node.get(), "coins", n.coins());
            json::addInt(node.get(), "wealth", n.wealth());
            json::addInt(node.get(), "win", n.win());
            json::pushItem(nodes.get(), std::move(node));
        }
        json::addItem(o, "nodes", std::move(nodes));
    }
    // Event 7 with sub 1 is a house being bought, as in the guide's bought(). The look of the
    // buyer's domain is kept in the room's role and not in the event, so it is looked up here. A
    // seat without a role gets 0 and the event is still shown.
    if (ev.event() == 7 && ev.sub_event() == 1) {
        int domain = 0;
        if (auto role = m_room.roleAt(ev.seat()))
            domain = role->on_domain();
        else
            engine::log("Game event: seat %d holds no role, on_domain 0", ev.seat());
        json::addInt(o, "on_domain", domain);
    }
    return e;
}

// All events of one push travel in a single UI message, in the order received, so the scene can
// play them one after the other.
void CGameControl::onOccurGameEvent(const cmsg& msg) {
    Terminal::OccurGameEvent res;
    if (!parseBody(msg, res)) return;
    json::Ptr events = json::newArray();
    for (const auto& ev : res.events())
        json::pushItem(events.get(), extractJsonEvent(ev));
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    ui.setItem("events", std::move(events));
    pushUIMsg(kQidGame, std::move(ui));
}

// A turn has two optional parts, the dice motion and the starting seats. With neither, as in the
// guide's empty turn, a message with just myseat still goes out, so the scene gets its answer.
// onRestoreGameing calls this directly with a turn it has built itself.
void CGameControl::onRoundTurnRes(const cmsg& msg) {
    Terminal::RoundTurn res;
    if (!parseBody(msg, res)) return;
    const int myseat = m_role.seat();
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    ui.setInt("myseat", myseat);

    if (res.has_dicemotion()) {
        const auto& dm = res.dicemotion();
        json::Ptr motion = json::newObject();
        json::addInt(motion.get(), "seat", dm.seat());
        // The dice look comes from the room's role. Without a role it stays 0 and the motion is
        // still played.
        int dice = 0;
        if (auto role = m_room.roleAt(dm.seat()))
            dice = role->on_dice();
        else
            engine::log("RoundTurn: dice motion seat %d holds no role, on_dice 0", dm.seat());
        json::addInt(motion.get(), "on_dice", dice);
        // The steps are added even when empty, while events are left out when there are none. An
        // empty list means that the figure stays where it is.
        json::addItem(motion.get(), "steps", intArray(dm.steps()));
        if (dm.events_size() > 0) {
            json::Ptr events = json::newArray();
            for (const auto& ev : dm.events())
                json::pushItem(events.get(), extractJsonEvent(ev));
            json::addItem(motion.get(), "events", std::move(events));
        }
        ui.setItem("dicemotion", std::move(motion));
    }

    if (res.init_seats_size() > 0) {
        json::Ptr seats = json::newArray();
        for (const auto& s : res.init_seats()) {
            // An impossible seat is dropped before the room is asked about it. A possible seat
            // without a role is kept, with zeros and empty texts in place of the role's data.
            if (!gameSeat(s.seat())) {
                engine::log("RoundTurn: init seat %d is outside 0-3, skipped", s.seat());
                continue;
            }
            json::Ptr entry = json::newObject();
            cJSON* e = entry.get();
            json::addInt(e, "seat", s.seat());
            json::addInt(e, "pos", s.pos());
            json::addInt(e, "dir", s.dir());
            json::addInt(e, "gems", s.gems());
            json::addInt(e, "cash", s.cash());
            const auto role = m_room.roleAt(s.seat());
            if (!role)
                engine::log("RoundTurn: seat %d holds no role, its figure is plain", s.seat());
            json::addInt(e, "roleid", role ? role->roleid() : 0);
            json::addInt(e, "sex", role ? role->sex() : 0);
            json::addInt(e, "on_hero", role ? role->on_hero() : 0);
            json::addText(e, "nickname", role ? role->nickname() : std::string());
            json::addText(e, "avatar", role ? role->avatar() : std::string());
            // Only the player's own hand is passed to the scene. Cards sent for other seats, as
            // the guide's first round does, are left out.
            if (s.seat() == myseat) {
                json::Ptr cards = json::newArray();
                for (const auto& c : s.cards()) {
                    // Each card becomes a pair of numbers: the guide's card 23 with count 1
                    // arrives as [23,1].
                    json::Ptr pair = json::newArray();
                    json::pushInt(pair.get(), c.first());
                    json::pushInt(pair.get(), c.second());
                    json::pushItem(cards.get(), std::move(pair));
                }
                json::addItem(e, "cards", std::move(cards));
                // The pcards go into the role record instead of the UI message, and an empty list
                // is handed over as well.
                std::vector<CRole::ItemCount> pcards;
                for (const auto& p : s.pcards())
                    pcards.emplace_back(p.first(), p.second());
                m_role.setPcards(pcards);
            }
            json::pushItem(seats.get(), std::move(entry));
        }
        ui.setItem("init_seats", std::move(seats));
    }
    pushUIMsg(kQidGame, std::move(ui));
}

// ---- restore ----

void CGameControl::onRestoreRoom(const cmsg& msg) {
    // Rebuilds the room by turning the one restore answer into a join answer and a begin answer,
    // then running the ordinary handlers on them. The restored room thus goes through the same
    // code as a newly joined one.
    Terminal::RestoreGameRoom res;
    if (!parseBody(msg, res)) return;
    if (msg.err != err::kOk) {
        engine::log("RestoreGameRoom err %u, nothing restored", msg.err);
        return;
    }
    const auto& r = res.room();
    Terminal::JoinRoomRes join;
    for (const auto& s : res.seats()) {
        auto* role = join.add_roles();
        role->set_seat(s.seat());
        // The game has already begun, so every restored seat counts as ready.
        role->set_ready(true);
        *role->mutable_role() = s.role();
    }
    auto* room = join.mutable_room();
    room->set_roomid(r.roomid());
    room->set_playernum(r.pknum());
    room->set_gamemode(r.gamemode());
    room->set_mapname(r.mapname());
    room->set_automatch(r.automatch() ? 1 : 0);
    join.set_hostseat(r.hostseat());
    cmsg joined;
    joined.cmd = cmd::kJoinRoom;
    joined.data = join.SerializeAsString();
    // Called directly instead of queued, so the join has been handled before the begin answer
    // below is built and run.
    onJoinRoomRes(joined);

    Terminal::BeginGameRes begin;
    begin.set_session(r.session());
    begin.set_ghost(r.ghost());
    begin.set_gport(r.gport());
    cmsg begun;
    begun.cmd = cmd::kBeginGame;
    begun.data = begin.SerializeAsString();
    onBeginGameRes(begun);
}

// Rebuilds a running game in a fixed order: keep the data, ask an open game scene to leave, enter
// the board, replay the seats and the turn, then report the end. It needs the room's roles in
// place, since seats without one are skipped.
void CGameControl::onRestoreGameing(const cmsg& msg) {
    Terminal::RestoreFighting res;
    if (!parseBody(msg, res)) return;
    setRestoreData(res);
    {
        // Set before any message goes out, so the first refresh answer of the rebuilt scene
        // already finds it.
        CModelLock guard;
        m_storeRebuilt = true;
    }
    // A running game scene leaves first; the room scene then enters the rebuilt one.
    if (currentScene() == kQidGame) {
        CUIMsg leave = createUIMsg(cmd::kRestoreFighting, err::kOk);
        // The same command is posted with two values: restore 0 asks the old scene to leave, and
        // restore 1 at the end says that everything has been replayed.
        leave.setInt("restore", 0);
        pushUIMsg(kQidGame, std::move(leave));
    }

    Terminal::EnterGame enter;
    *enter.mutable_gamemap() = res.gamemap();
    enter.set_refresh_ticket(res.refresh_ticket());
    enter.set_refresh_coin(res.refresh_coin());
    // err is left at the default of cmsg. It has to equal err::kOk, because onEnterGameRes drops
    // the message otherwise.
    cmsg entered;
    entered.cmd = cmd::kEnterGame;
    entered.data = enter.SerializeAsString();
    onEnterGameRes(entered);

    Terminal::RoundTurn turn;
    for (const auto& s : res.seats()) {
        // A seat the room does not hold gets no hero, so nothing of its record is shown.
        if (!m_room.roleAt(s.seat())) {
            engine::log("RestoreFighting: seat %d holds no role, skipped", s.seat());
            continue;
        }
        auto* seat = turn.add_init_seats();
        seat->set_seat(s.seat());
        seat->set_pos(s.pos());
        seat->set_dir(s.dir());
        seat->set_cash(s.cash());
        seat->set_gems(s.gems());
        seat->set_coins(s.coins());
        seat->set_tickets(s.tickets());
        *seat->mutable_cards() = s.cards();
        *seat->mutable_pcards() = s.pcards();
    }
    // No steps: the turn of the seat on turn starts again where it stands.
    auto* motion = turn.mutable_dicemotion();
    // The seat on turn is named by the event, not by the motion. With turnseat 2 the motion is
    // seat 0 without steps, and its event 10/1 carries seat 2.
    motion->set_seat(0);
    auto* start = motion->add_events();
    start->set_event(10);
    start->set_sub_event(1);
    start->set_seat(res.turnseat());
    start->set_rounds(res.rounds());
    start->set_secs(res.secs());
    cmsg turned;
    turned.cmd = cmd::kRoundTurn;
    turned.data = turn.SerializeAsString();
    // Runs after onEnterGameRes so that the game's queue holds the entry first, then the seats and
    // the turn.
    onRoundTurnRes(turned);

    CUIMsg rebuilt = createUIMsg(cmd::kRestoreFighting, msg.err);
    // Posted last, so by the time the scene reads it the messages with the seats and the turn have
    // gone before it.
    rebuilt.setInt("restore", 1);
    pushUIMsg(kQidGame, std::move(rebuilt));
}
