// The room feature: creating, joining and leaving rooms, seats and teams, matching and invitations,
// and the begin flow up to the game server's connected seats.
#include <utility>

#include "ErrCode.h"
#include "control/CGameControl.h"
#include "control/CModelLock.h"
#include "control/ParseBody.h"
#include "engine/Log.h"
#include "net/CClient.h"

namespace {

// Seat numbers from the server index the room's four seats: anything else is never used.
bool validSeat(int seat) {
    return seat >= 0 && seat < CRoom::kSeats;
}

// Logs and rejects a seat outside the room, and leaves the reaction to the caller: a bad host seat
// falls back to another value, a bad entry in a list is skipped, and a bad seat that the whole
// message is about drops that message. The log text spells out 0-3 by hand, so it has to follow if
// kSeats ever changes.
bool checkSeat(const char* what, const char* key, int seat) {
    if (validSeat(seat)) return true;
    engine::log("%s: \"%s\" %d is outside 0-3, ignored", what, key, seat);
    return false;
}

// Builds one player's entry for the roster that the room scene receives. onCreateRoomRes and
// onJoinRoomRes both go through here, so an entry has the same keys whichever of them made it; a
// key added or renamed here changes both.
json::Ptr rosterItem(int seat, uint32_t roleid, int sex, int onHero, const std::string& nickname,
                     const std::string& avatar, bool ready) {
    json::Ptr item = json::newObject();
    json::addInt(item.get(), "roleid", roleid);
    json::addInt(item.get(), "seat", seat);
    json::addInt(item.get(), "sex", sex);
    json::addInt(item.get(), "on_hero", onHero);
    json::addText(item.get(), "nickname", nickname);
    json::addText(item.get(), "avatar", avatar);
    json::addInt(item.get(), "ready", ready ? 1 : 0);
    return item;
}

}  // namespace

// Appends to the table, so entries that other features have already put in stay in place.
void CGameControl::addRoomHandlers(HandlerTable& table) {
    table.insert(table.end(),
                 {
                     {cmd::kCreateRoom, &CGameControl::onCreateRoomRes, "onCreateRoomRes"},
                     {cmd::kRoomInvite, &CGameControl::onRoomInviteRes, "onRoomInviteRes"},
                     {cmd::kFastMatch, &CGameControl::onFastMatchRes, "onFastMatchRes"},
                     {cmd::kAutoMatchOK, &CGameControl::onAutoMatchOK, "onAutoMatchOK"},
                     {cmd::kJoinRoom, &CGameControl::onJoinRoomRes, "onJoinRoomRes"},
                     {cmd::kQuitRoom, &CGameControl::onQuitRoomRes, "onQuitRoomRes"},
                     {cmd::kRoomReady, &CGameControl::onRoomReadyRes, "onRoomReadyRes"},
                     {cmd::kChangeTeam, &CGameControl::onChangeTeamRes, "onChangeTeamRes"},
                     {cmd::kRoomChat, &CGameControl::onRoomChatRes, "onRoomChatRes"},
                     {cmd::kBeginGame, &CGameControl::onBeginGameRes, "onBeginGameRes"},
                     {cmd::kCancelGame, &CGameControl::onCancelGame, "onCancelGame"},
                     {cmd::kPlayerConnect, &CGameControl::onPlayerConnToRes, "onPlayerConnToRes"},
                 });
}

// ---- asks ----

void CGameControl::sendCreateRoomAsk(int playernum, int gamemode, const std::string& mapname,
                                     const std::string& pw, bool automatch) {
    Terminal::CreateRoomAsk ask;
    ask.set_playernum(playernum);
    ask.set_gamemode(gamemode);
    ask.set_mapname(mapname);
    // The password travels to the server, which decides; it never reaches the log.
    ask.set_pw(pw);
    // The flag matters again in the answer: onCreateRoomRes reads automatch from CreateRoomRes to
    // choose which scene's queue gets the result.
    ask.set_automatch(automatch);
    engine::log("CreateRoomAsk playernum %d gamemode %d mapname %s automatch %d", playernum,
                gamemode, mapname.c_str(), automatch ? 1 : 0);
    sendAsk(gateConn(), cmd::kCreateRoom, &ask, true);
}

void CGameControl::sendJoinRoomAsk(unsigned roomid) {
    Terminal::JoinRoomAsk ask;
    ask.set_roomid(roomid);
    sendAsk(gateConn(), cmd::kJoinRoom, &ask, true);
}

// Asks without a body and leaves the room model alone. m_room is cleared in onQuitRoomRes, once
// the answer names our own seat.
void CGameControl::sendQuitRoomAsk() {
    sendAsk(gateConn(), cmd::kQuitRoom, nullptr, true);
}

// Names no seat: the server chooses, and ChangeTeamRes brings the seat left and the seat taken.
// Until then m_room keeps the old seating.
void CGameControl::sendChangeTeamAsk() {
    sendAsk(gateConn(), cmd::kChangeTeam, nullptr, true);
}

void CGameControl::sendRoomReadyAsk() {
    sendAsk(gateConn(), cmd::kRoomReady, nullptr, true);
}

void CGameControl::sendBeginGameAsk() {
    sendAsk(gateConn(), cmd::kBeginGame, nullptr, true);
}

void CGameControl::sendRoomInviteAsk(unsigned roleid) {
    Terminal::RoomInviteAsk ask;
    ask.set_roleid(roleid);
    sendAsk(gateConn(), cmd::kRoomInvite, &ask, true);
}

void CGameControl::sendRoomChatAsk(int faceid, const std::string& msg) {
    Terminal::RoomChatAsk ask;
    ask.set_faceid(faceid);
    ask.set_msg(msg);
    sendAsk(gateConn(), cmd::kRoomChat, &ask, true);
}

// One command carries both values, and FastMatchRes brings both back, so onFastMatchRes can tell
// the scene which request was answered without any state kept here.
void CGameControl::sendFastMatchAsk(int autotype, bool docancel) {
    Terminal::FastMatchAsk ask;
    ask.set_autotype(autotype);
    ask.set_docancel(docancel);
    sendAsk(gateConn(), cmd::kFastMatch, &ask, true);
}

// ---- handlers ----

void CGameControl::onCreateRoomRes(const cmsg& msg) {
    Terminal::CreateRoomRes res;
    if (!parseBody(msg, res)) return;
    // Both stay empty when the server refused, and the test of room further down then leaves only
    // the plain answer to be posted.
    CUIMsg room, roster;
    if (msg.err == err::kOk) {
        room = createUIMsg(msg.cmd, err::kOk);
        room.setInt("roomid", res.roomid());
        room.setInt("automatch", res.automatch() ? 1 : 0);
        room.setInt("playernum", res.playernum());
        room.setInt("gamemode", res.gamemode());
        room.setText("mapname", res.mapname());
        room.setInt("hostseat", 0);
        // The creator sits at seat 0 and is host; no roster follows from the server.
        m_room.init(room.json());
        // The creator is seated through the same join() that handles the server's rosters, with a
        // JoinRoomRes made up here. That keeps a single way of filling seats in the model.
        Terminal::JoinRoomRes own;
        auto* entry = own.add_roles();
        entry->set_seat(0);
        entry->mutable_role()->set_roleid(m_role.roleid());
        m_room.join(own);

        // One copy of the record, so the fields in the roster entry belong together even if
        // another thread changes the role meanwhile.
        const RoleRecord me = m_role.snapshot();
        json::Ptr items = json::newArray();
        json::pushItem(items.get(),
                       rosterItem(0, me.roleid, me.sex, me.on_hero, me.nickname, me.avatar, true));
        // Sent under kJoinRoom, the command onJoinRoomRes uses for its rosters, so the room scene
        // handles the creator's seat like any other join.
        roster = createUIMsg(cmd::kJoinRoom, err::kOk);
        roster.setItem("items", std::move(items));
        roster.setInt("hostseat", 0);
        roster.setInt("myseat", 0);
        roster.setInt("full_seat", 0);
    }
    // A team room is made from the lobby; a custom one from the create-room dialog.
    pushUIMsg(res.automatch() ? kQidWorld : kQidCreateRoom, createUIMsg(msg.cmd, msg.err));
    // The answer is queued first, then the room data, then the roster. The last two go to the room
    // scene's queue in the order it needs them: the room before the players in it.
    if (room) {
        pushUIMsg(kQidRoom, std::move(room));
        pushUIMsg(kQidRoom, std::move(roster));
    }
}

void CGameControl::onRoomInviteRes(const cmsg& msg) {
    Terminal::RoomInviteRes res;
    if (!parseBody(msg, res)) return;
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    // A failed invitation carries just its command and error; the room's details are filled in on
    // success alone.
    if (msg.err == err::kOk) {
        ui.setInt("roomid", res.roomid());
        ui.setText("nickname", res.nickname());
        ui.setInt("playernum", res.playernum());
        ui.setInt("gamemode", res.gamemode());
        ui.setText("mapname", res.mapname());
    }
    // Whichever menu scene polls next shows it.
    pushUIMsg(kQidShared, std::move(ui));
}

void CGameControl::onFastMatchRes(const cmsg& msg) {
    Terminal::FastMatchRes res;
    if (!parseBody(msg, res)) return;
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    ui.setInt("autotype", res.autotype());
    ui.setInt("docancel", res.docancel() ? 1 : 0);
    // The room's queue is used while the room scene is current; whatever other scene is showing,
    // the answer goes to the lobby's queue.
    pushUIMsg(currentScene() == kQidRoom ? kQidRoom : kQidWorld, std::move(ui));
}

void CGameControl::onAutoMatchOK(const cmsg& msg) {
    Terminal::AutoMatchOK res;
    if (!parseBody(msg, res)) return;
    // A team's room scene pops first, so that the lobby below it joins the matched room.
    if (res.team()) pushUIMsg(kQidRoom, createUIMsg(msg.cmd, msg.err));
    // The lobby's message is a separate one that carries the room id. Without a team it is the
    // only message posted.
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    ui.setInt("roomid", res.roomid());
    pushUIMsg(kQidWorld, std::move(ui));
}

void CGameControl::onJoinRoomRes(const cmsg& msg) {
    Terminal::JoinRoomRes res;
    if (!parseBody(msg, res)) return;
    // A failed join leaves the player where he was, and says why: the shared dialogs of any
    // menu scene show the error's text (a room filled or begun since the invitation came).
    if (msg.err != err::kOk) {
        engine::log("JoinRoomRes err %u", msg.err);
        pushUIMsg(kQidShared, createUIMsg(msg.cmd, msg.err));
        return;
    }
    const uint32_t ownId = m_role.roleid();
    // The same command serves two cases. With a room whose id is not 0 we have entered that room
    // ourselves; without one, or with id 0, the message only updates the roster of the room we are
    // already in.
    const bool fresh = res.has_room() && res.room().roomid() != 0;
    int hostseat = res.hostseat();
    // An unusable host seat must not reach the model. For a new room the fallback is seat 0, since
    // m_room still describes the room before; for the present room it is the host already known.
    // With hostseat 7 and a known host at 2, a new room gets 0 and an update keeps 2.
    if (!checkSeat("JoinRoomRes", "hostseat", hostseat)) hostseat = fresh ? 0 : m_room.hostseat();

    // Filled only when a new room is entered; the end of the handler tests it to decide whether
    // the lobby and the room scene need the opening messages.
    CUIMsg room;
    if (fresh) {
        const auto& data = res.room();
        // Uses the command of a created room, so the room scene sets itself up from one kind of
        // message whether we made the room or joined it.
        room = createUIMsg(cmd::kCreateRoom, err::kOk);
        room.setInt("roomid", data.roomid());
        room.setInt("playernum", data.playernum());
        room.setInt("gamemode", data.gamemode());
        room.setText("mapname", data.mapname());
        room.setInt("hostseat", hostseat);
        room.setInt("automatch", data.automatch() != 0 ? 1 : 0);
        // Has to come before join(), which puts the players into the room set up here, and before
        // room is moved into the queue, because init() reads its JSON.
        m_room.init(room.json());
    } else {
        m_room.setHostseat(hostseat);
    }
    // Seats outside 0-3 are skipped here as in the model.
    m_room.join(res);

    // Taken after m_room.join(), so that me.seat, sent below as myseat, is our seat as it stands
    // once this roster has been applied.
    const RoleRecord me = m_role.snapshot();
    json::Ptr items = json::newArray();
    for (const auto& entry : res.roles()) {
        // One bad entry costs only itself; the other players still reach the scene.
        if (!checkSeat("JoinRoomRes", "seat", entry.seat())) continue;
        const auto& r = entry.role();
        // For our own entry only the seat and the ready flag come from the server's message. The
        // name, avatar, sex and hero come from the local record.
        if (r.roleid() == ownId) {
            json::pushItem(items.get(), rosterItem(entry.seat(), me.roleid, me.sex, me.on_hero,
                                                   me.nickname, me.avatar, entry.ready()));
        } else {
            json::pushItem(items.get(), rosterItem(entry.seat(), r.roleid(), r.sex(), r.on_hero(),
                                                   r.nickname(), r.avatar(), entry.ready()));
        }
    }
    CUIMsg roster = createUIMsg(msg.cmd, err::kOk);
    roster.setItem("items", std::move(items));
    // The checked seat, not res.hostseat(), so that the scene and the model agree on the host
    // after a fallback.
    roster.setInt("hostseat", hostseat);
    roster.setInt("myseat", me.seat);

    if (room) {
        // The lobby pushes the room scene, which then reads these two.
        pushUIMsg(kQidWorld, createUIMsg(msg.cmd, err::kOk));
        pushUIMsg(kQidRoom, std::move(room));
    }
    pushUIMsg(kQidRoom, std::move(roster));
}

void CGameControl::onQuitRoomRes(const cmsg& msg) {
    Terminal::QuitRoomRes res;
    if (!parseBody(msg, res)) return;
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    // On an error nobody has left: the model stays as it is and the scene gets only the error.
    if (msg.err != err::kOk) {
        pushUIMsg(kQidRoom, std::move(ui));
        return;
    }
    const int seat = res.seat();
    const int myseat = m_role.seat();
    // Whether we left or somebody else did is decided by the seat alone, by comparing it with our
    // own. The quit value tells the scene which it was: 1 for us, 0 for another player.
    if (seat == myseat) {
        // We left: the others' records go with the room.
        m_room.clear();
        ui.setInt("quit", 1);
        pushUIMsg(kQidRoom, std::move(ui));
        return;
    }
    if (!checkSeat("QuitRoomRes", "seat", seat)) return;
    int hostseat = res.hostseat();
    // Read before setHostseat() overwrites it, because the changeHostseat flag below compares
    // against it. If the host at seat 0 leaves and the server names seat 2, the model moves to 2
    // and the flag is 1; if it names seat 9, the old host stays and the flag is 0.
    const int oldHost = m_room.hostseat();
    if (!checkSeat("QuitRoomRes", "hostseat", hostseat)) hostseat = oldHost;
    if (hostseat != oldHost) m_room.setHostseat(hostseat);
    // The leaver's record must not answer for its seat (chat) or leak until the seat is reused.
    m_room.clearSeat(seat);
    ui.setInt("changeHostseat", hostseat != oldHost ? 1 : 0);
    ui.setInt("seat", seat);
    ui.setInt("hostseat", hostseat);
    ui.setInt("myseat", myseat);
    ui.setInt("quit", 0);
    pushUIMsg(kQidRoom, std::move(ui));
}

void CGameControl::onRoomReadyRes(const cmsg& msg) {
    Terminal::RoomReadyRes res;
    if (!parseBody(msg, res)) return;
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    if (msg.err == err::kOk) {
        // A success for a seat that does not exist is dropped whole, as there is no player to
        // mark. An error needs no seat and is passed on.
        if (!checkSeat("RoomReadyRes", "seat", res.seat())) return;
        ui.setInt("seat", res.seat());
        ui.setInt("myseat", m_role.seat());
        ui.setInt("ready", res.ready() ? 1 : 0);
    }
    pushUIMsg(kQidRoom, std::move(ui));
}

void CGameControl::onChangeTeamRes(const cmsg& msg) {
    Terminal::ChangeTeamRes res;
    if (!parseBody(msg, res)) return;
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    if (msg.err == err::kOk) {
        const int from = res.seat_from();
        const int to = res.seat_to();
        // Both seats are checked before the model is touched, so a message with one bad seat moves
        // nobody. If seat_from fails, seat_to is not checked or logged.
        if (!checkSeat("ChangeTeamRes", "seat_from", from) ||
            !checkSeat("ChangeTeamRes", "seat_to", to))
            return;
        // The model changes before the message is queued, so a scene that looks into the room on
        // reading it finds the new seating.
        m_room.changeTeam(from, to);
        ui.setInt("seat_from", from);
        ui.setInt("seat_to", to);
    }
    pushUIMsg(kQidRoom, std::move(ui));
}

void CGameControl::onRoomChatRes(const cmsg& msg) {
    Terminal::RoomChatRes res;
    if (!parseBody(msg, res)) return;
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    if (msg.err == err::kOk) {
        // The shared pointer keeps the author's record alive while the name is read, even if the
        // seat is cleared in the meantime.
        std::shared_ptr<const CRole> author;
        // The message names its author by role id only. The seat and the nickname are looked up in
        // the local room, and a line from someone without a seat there is dropped, since the scene
        // would have no place to show it.
        const int seat = m_room.seatOf(res.roleid());
        if (seat >= 0) author = m_room.roleAt(seat);
        if (!author) {
            engine::log("RoomChatRes from role %u, who is not seated here, dropped", res.roleid());
            return;
        }
        ui.setInt("seat", seat);
        ui.setText("nickname", author->nickname());
        ui.setInt("faceid", res.faceid());
        ui.setText("msg", res.msg());
        ui.setText("dtime", res.dtime());
    }
    pushUIMsg(kQidRoom, std::move(ui));
}

void CGameControl::onBeginGameRes(const cmsg& msg) {
    Terminal::BeginGameRes res;
    if (!parseBody(msg, res)) return;
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    // The player count comes from the room model, not from the answer, and goes along with an
    // error too.
    ui.setInt("playernum", m_room.playernum());
    pushUIMsg(kQidRoom, std::move(ui));
    // The scene has been told either way; the steps below belong to a begin that succeeded.
    if (msg.err != err::kOk) return;

    // A link from an earlier begin (or a restored game) would otherwise keep reconnecting and
    // feed the old server's frames in; connected or waiting to retry, it goes for good.
    const int old = gameConn();
    if (old != 0) {
        m_client.closeConnect(old);
        setGameConn(0);
    }
    // Stored before connectTo(), so that anything the new connection sets off already finds this
    // game's session and not the one before.
    setGameSession(res.session());
    // Checked before the cast to unsigned short, which would wrap: 65537 would turn into port 1.
    // On this way out the game connection id stays 0, because an old link was closed and reset
    // above.
    if (res.gport() == 0 || res.gport() > 65535) {
        engine::log("BeginGameRes gport %u is not a port, no game connection", res.gport());
        return;
    }
    const int id =
        m_client.connectTo(res.ghost().c_str(), static_cast<unsigned short>(res.gport()));
    // Recorded before kGameConnStarted is posted, so a scene that reacts to the message finds the
    // same id in the control.
    setGameConn(id);
    CUIMsg started = createUIMsg(uicmd::kGameConnStarted, err::kOk);
    started.setInt("connid", id);
    pushUIMsg(kQidRoom, std::move(started));
}

void CGameControl::onCancelGame(const cmsg& msg) {
    // An empty push: there is no body to read.
    engine::log("CancelGame");
    pushUIMsg(kQidRoom, createUIMsg(msg.cmd, msg.err));
}

void CGameControl::onPlayerConnToRes(const cmsg& msg) {
    Terminal::PlayerConnectRes res;
    if (!parseBody(msg, res)) return;
    // Unlike the other answers in the room, an error here is only logged and does not reach the
    // scene.
    if (msg.err != err::kOk) {
        engine::log("PlayerConnectRes err %u, nothing posted", msg.err);
        return;
    }
    json::Ptr items = json::newArray();
    // Bad seats are left out one by one. The message is posted even if none remain, with an empty
    // array.
    for (int seat : res.seats())
        if (checkSeat("PlayerConnectRes", "seats", seat)) json::pushInt(items.get(), seat);
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    ui.setItem("items", std::move(items));
    pushUIMsg(kQidRoom, std::move(ui));
}
