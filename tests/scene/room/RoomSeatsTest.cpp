// The room scene's seats, roster, team changes, readiness, begin, host hand-over and leaving,
// driven by the control core's real handlers and read off the scene tree and the gate link.
#include "RoomFixture.h"

#include "game/GameScene.h"
#include "room/AutoMatchPanel.h"

using engine::ui::Button;

namespace {

// The ready field stays unset, so the newcomer counts as not ready. No room block is filled in
// either: the push carries one roster entry and the seat of the host, unlike the full answer that
// joinRoom() builds.
Terminal::JoinRoomRes joinerPush(int seat, const Common::RoleData& role, int hostseat = 0) {
    Terminal::JoinRoomRes res;
    auto* e = res.add_roles();
    e->set_seat(seat);
    *e->mutable_role() = role;
    res.set_hostseat(hostseat);
    return res;
}

// Both seats go in as given, with no range check, so a test can aim at a free seat or at one the
// scene shows as taken.
Terminal::ChangeTeamRes teamMove(int from, int to) {
    Terminal::ChangeTeamRes res;
    res.set_seat_from(from);
    res.set_seat_to(to);
    return res;
}

// hostseat names the host after the leave: quit(0, 1) hands the flag from seat 0 to seat 1, while
// quit(1, 0) leaves it with seat 0.
Terminal::QuitRoomRes quit(int seat, int hostseat) {
    Terminal::QuitRoomRes res;
    res.set_seat(seat);
    res.set_hostseat(hostseat);
    return res;
}

// Ready is fixed to true because a player cannot take readiness back in the room.
Terminal::RoomReadyRes ready(int seat) {
    Terminal::RoomReadyRes res;
    res.set_seat(seat);
    res.set_ready(true);
    return res;
}

}  // namespace

// A room for two uses the facing seats 0 and 2, so 1 and 3 get the lock picture.
TEST_F(RoomScene, TwoPlayerRoomOfItsCreatorLocksSeatsOneAndThree) {
    Room* r = createRoom(2);
    ASSERT_NE(nullptr, r);
    // The title shows 1000 plus the room id: createRoom() defaults to id 5, which gives 1005, and
    // the 7 of joinRoom() gives 1007.
    EXPECT_EQ("id: 1005", r->title()->string());
    EXPECT_EQ("ARH L - L", seatsText());
    EXPECT_EQ(Room::kReadyPic, marker(0));
    EXPECT_TRUE(r->host());
    EXPECT_EQ("ui_room_btn_begin.png", r->beginButton()->normalPicture());
    // The map name from the creation answer becomes part of the picture path, which is why the
    // names tried in the fallback test further down matter.
    EXPECT_EQ("img/maps/map_ico/map2.png", r->mapFile());
    auto* hero = dynamic_cast<CHero*>(seat(0)->child(Room::kAvatar));
    ASSERT_NE(nullptr, hero);
    EXPECT_EQ(102, hero->heroId());
    EXPECT_EQ(CHero::KEY_ROOM_IDLE, hero->runningKey());
    EXPECT_NE(nullptr, hero->child(CHero::kNamePlate));

    // The joiner lands in seat 2 and has an info button; seat 0 keeps its figure.
    engine::Node* ownHero = seat(0)->child(Room::kAvatar);
    answer(cmd::kJoinRoom, joinerPush(2, player(31, "Sorrel", 103)));
    settle();
    EXPECT_EQ("ARH L ARI L", seatsText());
    // Comparing node pointers shows that the roster push added to the scene instead of rebuilding
    // the seats that were already filled.
    EXPECT_EQ(ownHero, seat(0)->child(Room::kAvatar));
    EXPECT_EQ(Room::kUnready, marker(2));
}

TEST_F(RoomScene, FourPlayerRoomShowsEveryJoinedSeatAndAddsOnlyTheNewcomer) {
    Room* r = joinRoom(2);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ("id: 1007", r->title()->string());
    // The roster brought three roles: host 11 in seat 0, 12 in seat 1 and the own role in seat 2,
    // again without an info button. Seat 3 is open but empty, so it reads "-" and not "L".
    EXPECT_EQ("ARHI ARI AR -", seatsText());
    EXPECT_EQ(Room::kReadyPic, marker(0));
    EXPECT_EQ(Room::kUnready, marker(1));
    EXPECT_FALSE(r->host());
    // Host and guest share one button. For a guest it carries the ready pictures, and the disabled
    // one is needed because the button goes dark once the own seat is ready.
    EXPECT_EQ("ui_room_btn_ready.png", r->beginButton()->normalPicture());
    EXPECT_EQ("ui_room_btn_ready_dis.png", r->beginButton()->disabledPicture());

    engine::Node* first = seat(1)->child(Room::kAvatar);
    answer(cmd::kJoinRoom, joinerPush(3, player(41, "Tansy")));
    settle();
    EXPECT_EQ("ARHI ARI AR ARI", seatsText());
    EXPECT_EQ(first, seat(1)->child(Room::kAvatar));
    // Four figures in all, so 4 - 3 is 1; a second figure for someone already seated would make it
    // 2. The size is unsigned, so fewer than three figures would wrap to a huge number and fail as
    // well.
    EXPECT_EQ(1u, driver().findAll(Room::kAvatar).size() - 3);
}

// With automatch set, a playernum of 3 does not open three seats: 0 and 1 stay usable, and 2 and 3
// are locked.
TEST_F(RoomScene, TeamRoomLocksTwoAndThreeAndItsBeginStartsTeamMatching) {
    Room* r = createRoom(3, true, "");
    ASSERT_NE(nullptr, r);
    EXPECT_TRUE(r->automatchRoom());
    EXPECT_EQ("ARH - L L", seatsText());
    EXPECT_EQ("img/maps/map_ico/mapx.png", r->mapFile());

    // The same button that sends kBeginGame in an ordinary room sends kFastMatch here, with the
    // autotype 3 matching the room's playernum and the cancel flag off.
    driver().tapNode(r->beginButton());
    cmsg f = sent();
    EXPECT_EQ(cmd::kFastMatch, f.cmd);
    Terminal::FastMatchAsk ask;
    ASSERT_TRUE(ask.ParseFromString(f.data));
    EXPECT_EQ(3, ask.autotype());
    EXPECT_FALSE(ask.docancel());
}

// Slashes, dots and a space each rule a name out, while "map2" and "map3" style names pass. The
// third name has no slash and the last has neither slash nor dot, so no single check on one
// character would cover the list.
TEST_F(RoomScene, MapNamesThatAreNotPlainShowTheFallbackIcon) {
    for (const char* name : {"../../etc/passwd", "maps/map1", "map1..", "map 1"}) {
        SCOPED_TRACE(name);
        Room* r = createRoom(2, false, name);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ("img/maps/map_ico/mapx.png", r->mapFile());
        // createRoom() pushes a scene on each pass. Without this pop the rooms would pile up on
        // one another; with it the next name starts from the lobby again.
        engine::Director::getInstance()->popScene();
        driver().step(1);
    }
}

TEST_F(RoomScene, SeatNumbersOutsideTheRoomAreIgnored) {
    Room* r = joinRoom(2);
    ASSERT_NE(nullptr, r);
    const std::string before = seatsText();
    // Straight to the scene, as a handler that let them through would post them.
    post(cmd::kJoinRoom, 0,
         R"("items":[{"seat":4,"roleid":9},{"seat":-1,"roleid":9}],"hostseat":9)");
    // The hostseat and changeHostseat values would move the flag to seat 2 if they were followed.
    // Since seat 7 does not exist the message is dropped as a whole, and seat 0 keeps its H.
    post(cmd::kQuitRoom, 0, R"("quit":0,"seat":7,"hostseat":2,"changeHostseat":1,"myseat":2)");
    // The two moves cover both ends: first a good source with a target of 12, then a source of -3
    // with the free seat 3 as a good target.
    post(cmd::kChangeTeam, 0, R"("seat_from":1,"seat_to":12)");
    post(cmd::kChangeTeam, 0, R"("seat_from":-3,"seat_to":3)");
    post(cmd::kRoomReady, 0, R"("seat":99,"myseat":2)");
    // A mixed list: 5 and -1 are out of range and "x" is no number, but the 2 after them must
    // still be handled, which the kConnected check on seat 2 proves.
    post(cmd::kPlayerConnect, 0, R"("items":[5,-1,"x",2])");
    settle();
    ASSERT_EQ(r, room());
    // seatsText() tells whether a marker is there, not which picture it has. So the text can equal
    // the earlier one although the marker of seat 2 has changed to kConnected.
    EXPECT_EQ(before, seatsText());
    EXPECT_EQ(Room::kUnready, marker(1));
    EXPECT_EQ(Room::kConnected, marker(2));
}

TEST_F(RoomScene, TeamChangeMovesFigureMarkerAndFlagOntoAFreeSeat) {
    Room* r = joinRoom(2);
    ASSERT_NE(nullptr, r);
    // The host (seat 0) moves to the free seat 3.
    engine::Node* hostHero = seat(0)->child(Room::kAvatar);
    answer(cmd::kChangeTeam, teamMove(0, 3));
    settle();
    EXPECT_EQ("- ARI AR ARHI", seatsText());
    // The figure is the same node under a new seat, still playing its idle animation, so pointers
    // to it survive a move.
    EXPECT_EQ(hostHero, seat(3)->child(Room::kAvatar));
    EXPECT_EQ(Room::kReadyPic, marker(3));
    EXPECT_EQ(CHero::KEY_ROOM_IDLE, dynamic_cast<CHero*>(hostHero)->runningKey());
    // The control core's room data must follow the scene, or later messages would be judged
    // against the old host seat.
    EXPECT_EQ(3, control()->room().hostseat());

    // The own move asks the server; the answer moves the own seat, without an info button.
    driver().tap(std::string(Room::kName) + "/" + Room::kChangeTeam);
    EXPECT_EQ(cmd::kChangeTeam, sent().cmd);
    // Seat 0 is free since the host moved to 3, so the own role can go from 2 to 0. Seat 2 is then
    // empty, and the text becomes "AR ARI - ARHI".
    answer(cmd::kChangeTeam, teamMove(2, 0));
    settle();
    EXPECT_EQ("AR ARI - ARHI", seatsText());
    EXPECT_EQ(0, control()->role().seat());
}

TEST_F(RoomScene, TeamChangeOntoATakenSeatMovesNothing) {
    Room* r = joinRoom(2);
    ASSERT_NE(nullptr, r);
    // Taken before either answer, so both the refused move and the one onto a taken seat are held
    // against the same picture.
    const std::string before = seatsText();
    // The server refuses when the other team is full: its text shows, nothing moves.
    answer(cmd::kChangeTeam, Terminal::ChangeTeamRes(), err::kRoomFull);
    settle();
    ASSERT_EQ(1u, tipDialogs(driver().scene()).size());
    // The dialog's text is looked up by error code in the loaded configuration, so the test holds
    // whatever the wording is.
    EXPECT_EQ(CGameCfg::instance()->errValue(err::kRoomFull),
              tipDialogs(driver().scene())[0]->text());
    EXPECT_EQ(before, seatsText());
    // An answer onto a seat the scene shows taken is not followed either.
    answer(cmd::kChangeTeam, teamMove(1, 0));
    // Seat 0 still holds the host, so following the move from 1 to 0 would put two figures on one
    // seat.
    settle();
    EXPECT_EQ(before, seatsText());
    EXPECT_EQ(r, room());
}

TEST_F(RoomScene, ReadyIsForEveryoneButTheHostAndCannotBeTakenBack) {
    Room* r = joinRoom(2);
    ASSERT_NE(nullptr, r);
    // The own role is a guest in seat 2, so this tap asks for readiness. Nothing changes on the
    // scene until the answer for the seat arrives.
    driver().tapNode(r->beginButton());
    EXPECT_EQ(cmd::kRoomReady, sent().cmd);

    // Another seat getting ready changes only its marker.
    answer(cmd::kRoomReady, ready(1));
    settle();
    EXPECT_EQ(Room::kReadyPic, marker(1));
    // The button follows the own seat: ready(1) leaves it usable, ready(2) below switches it off.
    EXPECT_TRUE(r->beginButton()->enabled());

    answer(cmd::kRoomReady, ready(2));
    settle();
    EXPECT_EQ(Room::kReadyPic, marker(2));
    EXPECT_FALSE(r->beginButton()->enabled());
    EXPECT_FALSE(r->beginButton()->bright());
    // A ready button that no longer reacts sends nothing.
    driver().tapNode(r->beginButton());
    driver().tap(std::string(Room::kName) + "/" + Room::kChangeTeam);
    // sent() returns the next frame on the gate link. Had the tap on the disabled button written
    // another kRoomReady, that frame would be read first and this check would fail. It also shows
    // that a ready player may still ask for a team change.
    EXPECT_EQ(cmd::kChangeTeam, sent().cmd);
}

// Follows a start from the host's tap to the game server: a refusal, then an answer with an
// address, then the connect ask and its reply.
TEST_F(RoomScene, HostBeginsAndTheSeatsShowTheGameServerConnections) {
    Room* r = createRoom(2);
    ASSERT_NE(nullptr, r);
    answer(cmd::kJoinRoom, joinerPush(2, player(31, "Sorrel")));
    answer(cmd::kRoomReady, ready(2));
    settle();
    driver().tapNode(r->beginButton());
    EXPECT_EQ(cmd::kBeginGame, sent().cmd);

    // Not everybody ready: the server's text, the button still there.
    answer(cmd::kBeginGame, Terminal::BeginGameRes(), err::kNotReady);
    settle();
    EXPECT_EQ(1u, tipDialogs(driver().scene()).size());
    EXPECT_TRUE(r->beginButton()->enabled());

    // The begin answer connects the game server; once connected the room sends player-connect.
    PeerListener game;
    // Host and port lead to the local listener, so the client's dialling can be accepted and read
    // by the test. The session must come back unchanged in the connect ask.
    Terminal::BeginGameRes begin;
    begin.set_session("tok-1");
    begin.set_ghost("127.0.0.1");
    begin.set_gport(game.port());
    answer(cmd::kBeginGame, begin);
    driver().step(2);
    // The begin answer marks every taken seat as connecting, the own one included, and disables
    // the button so that the start is not asked for twice.
    EXPECT_EQ(Room::kConnecting, marker(0));
    EXPECT_EQ(Room::kConnecting, marker(2));
    EXPECT_FALSE(r->beginButton()->enabled());
    PeerLink gameLink = game.accept();
    ASSERT_TRUE(gameLink.valid());
    cmsg connect;
    // The room sends its connect ask from its own frames once the link is up, so the test has to
    // keep stepping while it reads; a plain blocking read would never see it.
    ASSERT_TRUE(frameUntilRead(gameLink, connect));
    EXPECT_EQ(cmd::kPlayerConnect, connect.cmd);
    Terminal::PlayerConnectAsk ask;
    ASSERT_TRUE(ask.ParseFromString(connect.data));
    EXPECT_EQ("tok-1", ask.session());
    // The ask carries the plain room id 5, not the 1005 of the title.
    EXPECT_EQ(5u, ask.roomid());

    Terminal::PlayerConnectRes seats;
    // The answer lists the seats that have connected. With seat 0 alone in it, seat 2 has to stay
    // at kConnecting.
    seats.add_seats(0);
    answer(cmd::kPlayerConnect, seats);
    settle();
    EXPECT_EQ(Room::kConnected, marker(0));
    EXPECT_EQ(Room::kConnecting, marker(2));
}

TEST_F(RoomScene, CancelledStartResetsTheMarkersClosesTheGameLinkAndTellsWhy) {
    Room* r = createRoom(2);
    ASSERT_NE(nullptr, r);
    answer(cmd::kJoinRoom, joinerPush(2, player(31, "Sorrel")));
    answer(cmd::kRoomReady, ready(2));
    settle();
    PeerListener game;
    Terminal::BeginGameRes begin;
    begin.set_ghost("127.0.0.1");
    begin.set_gport(game.port());
    answer(cmd::kBeginGame, begin);
    PeerLink gameLink = game.accept();
    ASSERT_TRUE(gameLink.valid());
    settle();
    // Makes sure the start really was under way, as the checks after the cancel would otherwise
    // pass on markers that had never changed.
    EXPECT_EQ(Room::kConnecting, marker(2));

    // The cancel has no body; the command alone sets the markers back, shows the tip on the room
    // and closes the game link.
    answerEmpty(cmd::kCancelGame);
    settle();
    EXPECT_EQ(Room::kReadyPic, marker(0));
    EXPECT_EQ(Room::kReadyPic, marker(2));
    EXPECT_EQ(std::vector<std::string>{CGameCfg::instance()->tipText("cancel_game")}, textTips(r));
    // The close is checked from both ends: the peer sees its link go down, and the client no
    // longer reports the connection as up.
    EXPECT_TRUE(gameLink.waitClosed(std::chrono::seconds(5)));
    EXPECT_NE(CClient::kConnected, CClient::instance().connectionState(control()->gameConn()));
    // The server keeps everyone ready, so the host may begin again.
    EXPECT_TRUE(r->beginButton()->enabled());
}

TEST_F(RoomScene, HostLeavingHandsTheFlagAndTheBeginButtonOver) {
    Room* r = joinRoom(1);
    ASSERT_NE(nullptr, r);
    driver().tapNode(r->beginButton());
    EXPECT_EQ(cmd::kRoomReady, sent().cmd);
    answer(cmd::kRoomReady, ready(1));
    settle();
    // Being ready has switched the button off. The hand-over must switch it on again, or the new
    // host could not begin.
    ASSERT_FALSE(r->beginButton()->enabled());

    // Seat 2 is empty: the own seat 1 is the lowest left once the host goes.
    answer(cmd::kQuitRoom, quit(0, 1));
    settle();
    EXPECT_EQ("- ARH - -", seatsText());
    EXPECT_EQ(Room::kReadyPic, marker(1));
    EXPECT_TRUE(r->host());
    EXPECT_EQ("ui_room_btn_begin.png", r->beginButton()->normalPicture());
    EXPECT_TRUE(r->beginButton()->enabled());
    driver().tapNode(r->beginButton());
    EXPECT_EQ(cmd::kBeginGame, sent().cmd);
}

TEST_F(RoomScene, AnotherPlayerLeavingEmptiesOnlyThatSeat) {
    Room* r = joinRoom(2);
    ASSERT_NE(nullptr, r);
    // The hostseat stays 0, so no hand-over takes place. The leaver has to go from the scene and
    // from the control core's roster, which roleAt(1) reads.
    answer(cmd::kQuitRoom, quit(1, 0));
    settle();
    EXPECT_EQ("ARHI - AR -", seatsText());
    EXPECT_FALSE(r->host());
    EXPECT_EQ(nullptr, control()->room().roleAt(1));
}

TEST_F(RoomScene, LeavingAsksTheServerAndItsAnswerPopsTheRoom) {
    Room* r = joinRoom(2);
    ASSERT_NE(nullptr, r);
    // The close button and the back key both just ask. The room stays on screen until the server
    // has answered, hence the check on room() after two asks.
    driver().tap(std::string(Room::kName) + "/" + Room::kClose);
    EXPECT_EQ(cmd::kQuitRoom, sent().cmd);
    driver().pressBack();
    EXPECT_EQ(cmd::kQuitRoom, sent().cmd);
    ASSERT_EQ(r, room());

    // Seat 2 is the own seat, and that makes this quit pop the room; the same answer for another
    // seat would merely empty it.
    answer(cmd::kQuitRoom, quit(2, 0));
    settle();
    EXPECT_EQ(lobby(), engine::Director::getInstance()->runningScene());
}

TEST_F(RoomScene, RoomGoneShowsItsTextOnTheLobbyAndPops) {
    Room* r = joinRoom(2);
    ASSERT_NE(nullptr, r);
    // The error code decides here, not the command: an otherwise harmless ready answer with
    // kNoRoom ends the room. The text goes on the lobby because a dialog on the room would vanish
    // with it.
    answer(cmd::kRoomReady, Terminal::RoomReadyRes(), err::kNoRoom);
    settle();
    EXPECT_EQ(lobby(), engine::Director::getInstance()->runningScene());
    auto tips = tipDialogs(lobby());
    ASSERT_EQ(1u, tips.size());
    EXPECT_EQ(CGameCfg::instance()->errValue(err::kNoRoom), tips[0]->text());
    // Without this the comparison above would also pass if the configuration had no text for the
    // code and both sides were empty.
    EXPECT_FALSE(tips[0]->text().empty());
}

TEST_F(RoomScene, TeamMatchFoundPopsTheRoomForTheLobbyToJoin) {
    Room* r = createRoom(3, true, "");
    ASSERT_NE(nullptr, r);
    Terminal::AutoMatchOK ok;
    ok.set_roomid(88);
    ok.set_team(true);
    answer(cmd::kAutoMatchOK, ok);
    settle();
    EXPECT_EQ(lobby(), engine::Director::getInstance()->runningScene());
    // createRoom() emptied the lobby's queue, and settle() runs on the room's queue alone. The one
    // message left is therefore the found match, still waiting for the lobby to take it.
    EXPECT_EQ(1u, control()->queuedCount(kQidWorld));
}

TEST_F(RoomScene, EnterGameHandsOverAndTheRoomIsResetWhenShownAgain) {
    Room* r = joinRoom(2);
    ASSERT_NE(nullptr, r);
    answer(cmd::kRoomReady, ready(2));
    // Posted straight to the room, so the connecting state comes without a game server address or
    // a link to dial.
    post(cmd::kBeginGame, 0, R"("playernum":4)");
    settle();
    ASSERT_EQ(Room::kConnecting, marker(1));

    post(cmd::kEnterGame);
    settle();
    ASSERT_NE(nullptr, GameScene::of(engine::Director::getInstance()->runningScene()));
    // The room scene stays on the stack under the game, so r is still valid here and the flag can
    // tell the room to reset itself when it is shown again.
    EXPECT_TRUE(r->backFromGame());
    EXPECT_FALSE(r->automatchRoom());
    // The game scene polls the game's queue: the control core sees the game as current.
    driver().step(1);
    EXPECT_EQ(kQidGame, control()->currentScene());

    engine::Director::getInstance()->popScene();
    driver().step(2);
    ASSERT_EQ(r, room());
    EXPECT_FALSE(r->backFromGame());
    // The reset keeps readiness for the host alone. The own seat was ready before the game and is
    // unready now, so the button must be usable again.
    EXPECT_EQ(Room::kReadyPic, marker(0));
    EXPECT_EQ(Room::kUnready, marker(1));
    EXPECT_EQ(Room::kUnready, marker(2));
    EXPECT_TRUE(r->beginButton()->enabled());
    EXPECT_TRUE(r->beginButton()->bright());
}

TEST_F(RoomScene, TutorialRoomPlaysTheServersPartASecondApartAndEntersTheGuideGame) {
    control()->role().setGuiding(1);
    // Both messages are queued before the room exists and are taken up by the frames openRoom()
    // steps, just as with a real creation answer. No gate traffic is involved.
    post(cmd::kCreateRoom, 0,
         R"("roomid":0,"playernum":2,"gamemode":1,"mapname":"map1","hostseat":0,"automatch":0)");
    post(
        cmd::kJoinRoom, 0,
        R"("items":[{"seat":0,"roleid":4711,"sex":1,"on_hero":102,"nickname":"Juniper","avatar":"","ready":1},)"
        R"({"seat":2,"roleid":900001,"sex":0,"on_hero":101,"nickname":"Bot","avatar":"","ready":1}],)"
        R"("hostseat":0,"myseat":0)");
    Room* r = openRoom();
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(Room::kReadyPic, marker(2));
    // Nothing happens before the second has passed.
    driver().step(50);
    EXPECT_EQ(Room::kReadyPic, marker(2));
    // 50 frames fall short of the second and these 15 carry past it; the 65 after that cover the
    // next step, from connecting to connected.
    driver().step(15);
    EXPECT_EQ(Room::kConnecting, marker(0));
    EXPECT_EQ(Room::kConnecting, marker(2));
    driver().step(65);
    EXPECT_EQ(Room::kConnected, marker(0));
    EXPECT_EQ(Room::kConnected, marker(2));
    // The guide board comes through the receive queue like the game server's enter-game.
    ASSERT_TRUE(frameUntil(
        [] {
            engine::Scene* s = engine::Director::getInstance()->runningScene();
            return GameScene::of(s) != nullptr;
        },
        std::chrono::seconds(5)));
    EXPECT_TRUE(r->backFromGame());
    // The role lives in the process-wide control core, so the flag would otherwise carry over into
    // the tests that follow.
    control()->role().setGuiding(0);
}

TEST_F(RoomScene, LeavingAfterBeginClosesTheGameLinkForGood) {
    Room* r = createRoom(2);
    ASSERT_NE(nullptr, r);
    PeerListener game;
    Terminal::BeginGameRes begin;
    begin.set_ghost("127.0.0.1");
    begin.set_gport(game.port());
    answer(cmd::kBeginGame, begin);
    PeerLink gameLink = game.accept();
    ASSERT_TRUE(gameLink.valid());
    settle();
    // Kept before leaving, because the checks below need the number of this very link whatever
    // gameConn() returns by then.
    const int id = control()->gameConn();
    // The link must be fully up first; otherwise the close below could be mistaken for a dial that
    // never finished.
    ASSERT_TRUE(
        waitUntil([id] { return CClient::instance().connectionState(id) == CClient::kConnected; }));

    answer(cmd::kQuitRoom, quit(0, 0));
    settle();
    EXPECT_EQ(lobby(), engine::Director::getInstance()->runningScene());
    EXPECT_TRUE(gameLink.waitClosed(std::chrono::seconds(5)));
    // Stricter than in the cancel test, which accepts any state but kConnected.
    EXPECT_EQ(CClient::kUnknown, CClient::instance().connectionState(id));
    // Nothing dials the old game server again.
    EXPECT_FALSE(game.accept(std::chrono::milliseconds(100)).valid());
}

TEST_F(RoomScene, InfoButtonAsksForTheRoleAndItsAnswerOpensTheCard) {
    Room* r = joinRoom(2);
    ASSERT_NE(nullptr, r);
    driver().tapNode(seat(1)->child(Room::kInfo));
    cmsg f = sent();
    ASSERT_EQ(cmd::kQueryRole, f.cmd);
    Terminal::QueryRoleAsk ask;
    ASSERT_TRUE(ask.ParseFromString(f.data));
    // Seat 1 holds role 12, so the button has to send the role id of its seat and not the seat
    // number.
    EXPECT_EQ(12u, ask.roleid());

    Terminal::QueryRoleRes res;
    *res.mutable_role() = player(12, "Rowan", 103);
    answer(cmd::kQueryRole, res);
    settle();
    engine::Node* card = r->child(Room::kAccountDlg);
    ASSERT_NE(nullptr, card);
    EXPECT_EQ(Room::kPopupZ, card->zOrder());

    // A role the server does not know shows a tip instead.
    r->removeChild(Room::kAccountDlg);
    // A role with nothing but its id stands for one that was not found. The earlier card is
    // removed first, so that a card found afterwards could only come from this answer.
    Terminal::QueryRoleRes unknown;
    unknown.mutable_role()->set_roleid(77);
    answer(cmd::kQueryRole, unknown);
    settle();
    EXPECT_EQ(nullptr, r->child(Room::kAccountDlg));
    EXPECT_EQ(std::vector<std::string>{CGameCfg::instance()->tipText("not_exist_roleid")},
              textTips(r));
}

TEST_F(RoomScene, TeamSearchPanelComesWithTheAnswerAndGoesWithACancelOrALeaver) {
    Room* r = createRoom(3, true, "");
    ASSERT_NE(nullptr, r);
    Terminal::FastMatchRes searching;
    searching.set_autotype(3);
    answer(cmd::kFastMatch, searching);
    settle();
    auto* panel = dynamic_cast<AutoMatchPanel*>(r->child(Room::kAutoMatchPanel));
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(3, panel->autotype());
    EXPECT_EQ(Room::kPanelZ, panel->zOrder());
    // At the top centre of the screen, in the room's centred layer.
    EXPECT_EQ(0, panel->position().x);
    // The view is 720 high and the layer's origin is its centre, so the top edge lies at 360. A
    // panel 100 high would sit at 360 - 50 = 310, with its upper edge touching the top.
    EXPECT_EQ(360 - panel->contentSize().height / 2, panel->position().y);
    // Its clock runs with the room's frames.
    const int frames = panel->frames();
    driver().step(10);
    EXPECT_EQ(frames + 10, panel->frames());

    Terminal::FastMatchRes cancelled;
    cancelled.set_autotype(3);
    // The same message type opens and closes the panel; docancel makes the difference, while
    // autotype stays 3.
    cancelled.set_docancel(true);
    answer(cmd::kFastMatch, cancelled);
    settle();
    EXPECT_EQ(nullptr, r->child(Room::kAutoMatchPanel));

    // The other member leaving ends the team's search too.
    Terminal::JoinRoomRes joined;
    // Seat 1 is the one other open seat in a team room. Its player must be seated first, so that
    // the quit below has someone to remove.
    seatIn(joined, 1, player(31, "Sorrel"), false);
    joined.set_hostseat(0);
    answer(cmd::kJoinRoom, joined);
    answer(cmd::kFastMatch, searching);
    settle();
    ASSERT_NE(nullptr, r->child(Room::kAutoMatchPanel));
    Terminal::QuitRoomRes left;
    left.set_seat(1);
    left.set_hostseat(0);
    answer(cmd::kQuitRoom, left);
    settle();
    EXPECT_EQ(nullptr, r->child(Room::kAutoMatchPanel));
    // The room itself outlives the search: the host stays in seat 0 and seat 1 is open again.
    EXPECT_EQ("ARH - L L", seatsText());
}
