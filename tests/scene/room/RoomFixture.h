#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ClientTestKit.h"
#include "Cmd.h"
#include "ErrCode.h"
#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/testing/TestDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/CHero.h"
#include "game/CMyAnimation.h"
#include "lobby/TipDlg.h"
#include "net/CClient.h"
#include "room/Room.h"
#include "support/AtlasFolder.h"
#include "support/HeadlessDirector.h"
#include "support/PeerListener.h"
#include "support/TestDir.h"
#include "support/Wait.h"

inline std::string bodyOf(const google::protobuf::MessageLite& m) {
    std::string out;
    m.SerializeToString(&out);
    return out;
}

// The room scene on a headless 1280 x 720 view over the generated pictures and texts, pushed
// over a plain scene that stands for the lobby. The process's client is started and its gate
// link is a loopback peer, so every ask the room makes can be read off the wire; answers go
// through the control core's real handlers (dispatch), which post to the room's queue.
class RoomScene : public ::testing::Test {
  protected:
    static constexpr uint32_t kOwnId = 4711;

    void SetUp() override {
        namespace fs = std::filesystem;
        HeadlessDirector::open("room");
        auto* files = engine::FileUtils::getInstance();
        m_writable = fs::path(::testing::TempDir()) / ("room_" + testFileName());
        fs::create_directories(m_writable);
        files->setWritablePath(m_writable.string() + "/");
        files->setResourceRoot(TOLV_RES_DIR);
        files->setSearchPaths({""});
        CGameCfg::instance()->reset();
        ASSERT_TRUE(CGameCfg::instance()->loadJsonCfg());
        for (const char* folder : {"ui", "hero"})
            loadAtlasFolder(folder);
        CMyAnimation::loadData();

        // The process's client runs once per process: it cannot be started again after a stop.
        static const bool started = [] {
            CClient::instance().setSettings(quickClientSettings());
            control()->init();
            CClient::instance().start();
            return true;
        }();
        (void)started;
        control()->setGameConn(0);
        drainQueues();
        control()->setGateConn(connectGate());
        signIn();
        if (HasFatalFailure()) return;
        drainQueues();
        control()->room().clear();

        m_lobby = engine::Scene::create();
        engine::Director::getInstance()->runScene(m_lobby);
        m_driver.step(1);
    }

    void TearDown() override {
        CClient::instance().closeConnect(control()->gateConn());
        CClient::instance().closeConnect(control()->gameConn());
        drainQueues();
        control()->room().clear();
        CMyAnimation::unloadAll();
        HeadlessDirector::close();
        CGameCfg::instance()->clearAvatars();
        CGameCfg::instance()->reset();
    }

    // The gate link: a loopback peer whose frames the test reads.
    virtual int connectGate() { return connectToPeer(CClient::instance(), m_gate, m_gateLink); }
    // The own role, as the login answer brings it.
    virtual void signIn() {
        Terminal::LoginRes login;
        *login.mutable_role() = ownRole();
        control()->dispatch(frame(cmd::kLogin, err::kOk, bodyOf(login)));
    }

    // The own role of signIn().
    virtual Common::RoleData ownRole() const {
        Common::RoleData r;
        r.set_roleid(kOwnId);
        r.set_nickname("Juniper");
        r.set_sex(1);
        r.set_on_hero(102);
        return r;
    }

    static CGameControl* control() { return CGameControl::instance(); }
    static void drainQueues() {
        for (int q = 0; q < kQidCount; ++q)
            while (control()->queuedCount(q) > 0)
                control()->checkSceneMsg(static_cast<SCENE_MSG_QID>(q));
    }
    static cmsg frame(uint16_t id, uint16_t err, const std::string& data = "") {
        cmsg m;
        m.cmd = id;
        m.err = err;
        m.data = data;
        return m;
    }
    // An answer or push through the control core's handler, as the message thread runs it.
    static void answer(uint16_t id, const google::protobuf::MessageLite& body,
                       uint16_t err = err::kOk) {
        control()->dispatch(frame(id, err, bodyOf(body)));
    }
    static void answerEmpty(uint16_t id, uint16_t err = err::kOk) {
        control()->dispatch(frame(id, err));
    }
    // A UI message straight onto the room's queue (fields after "cmd" and "err").
    static void post(int id, int err = 0, const std::string& fields = "") {
        const std::string text = "{\"cmd\":" + std::to_string(id) +
                                 ",\"err\":" + std::to_string(err) + (fields.empty() ? "" : ",") +
                                 fields + "}";
        control()->pushUIMsg(kQidRoom, CUIMsg::parse(text));
    }

    static Common::RoleData player(uint32_t roleid, const std::string& nickname, int hero = 101) {
        Common::RoleData d;
        d.set_roleid(roleid);
        d.set_nickname(nickname);
        d.set_sex(roleid % 2);
        d.set_on_hero(hero);
        return d;
    }
    static void seatIn(Terminal::JoinRoomRes& res, int seat, const Common::RoleData& role,
                       bool ready) {
        auto* e = res.add_roles();
        e->set_seat(seat);
        e->set_ready(ready);
        *e->mutable_role() = role;
    }

    // Creates a room as its host (the creation answer builds room and roster itself) and opens
    // the room scene on it.
    Room* createRoom(int playernum, bool automatch = false, const std::string& mapname = "map2",
                     uint32_t roomid = 5) {
        Terminal::CreateRoomRes res;
        res.set_roomid(roomid);
        res.set_playernum(playernum);
        res.set_gamemode(1);
        res.set_mapname(mapname);
        res.set_automatch(automatch);
        answer(cmd::kCreateRoom, res);
        // The create-room dialog's or the lobby's own notice is not the room's.
        while (control()->queuedCount(kQidCreateRoom) > 0)
            control()->checkSceneMsg(kQidCreateRoom);
        while (control()->queuedCount(kQidWorld) > 0)
            control()->checkSceneMsg(kQidWorld);
        return openRoom();
    }

    // Joins room 7 of four players in seat `own`, with 11 as host in seat 0 and 12 in seat 1.
    Room* joinRoom(int own = 2) {
        Terminal::JoinRoomRes res;
        seatIn(res, 0, player(11, "Hazel"), true);
        seatIn(res, 1, player(12, "Rowan", 103), false);
        seatIn(res, own, ownRole(), false);
        auto* room = res.mutable_room();
        room->set_roomid(7);
        room->set_playernum(4);
        room->set_gamemode(1);
        room->set_mapname("map3");
        room->set_automatch(0);
        res.set_hostseat(0);
        answer(cmd::kJoinRoom, res);
        while (control()->queuedCount(kQidWorld) > 0)
            control()->checkSceneMsg(kQidWorld);
        return openRoom();
    }

    Room* openRoom() {
        engine::Director::getInstance()->pushScene(Room::createScene());
        m_driver.step(1);
        // One message a frame: the room's and the roster.
        settle();
        return room();
    }
    // Frames until the room's queue is empty (one message a frame).
    void settle(int most = 30) {
        for (int i = 0; i < most && control()->queuedCount(kQidRoom) > 0; ++i)
            m_driver.step(1);
        m_driver.step(1);
    }

    Room* room() const {
        engine::Scene* s = engine::Director::getInstance()->runningScene();
        return s ? dynamic_cast<Room*>(s->child(Room::kName)) : nullptr;
    }
    engine::Node* seat(int i) const { return room() ? room()->seat(i) : nullptr; }
    // The seat's ready marker picture, "" without a marker.
    std::string marker(int i) const {
        auto* m = seat(i) ? dynamic_cast<engine::Sprite*>(seat(i)->child(Room::kReady)) : nullptr;
        return m ? m->frameName() : "";
    }
    bool locked(int i) const {
        if (!seat(i)) return false;
        for (engine::Node* c : seat(i)->children())
            if (auto* s = dynamic_cast<engine::Sprite*>(c))
                if (s->frameName() == Room::kLockPic) return true;
        return false;
    }
    // "A" avatar, "R" marker, "H" host flag, "I" info button, "L" lock; "-" for none.
    std::string seatText(int i) const {
        engine::Node* s = seat(i);
        if (!s) return "?";
        std::string out;
        if (s->child(Room::kAvatar)) out += "A";
        if (s->child(Room::kReady)) out += "R";
        if (s->child(Room::kHostSeat)) out += "H";
        if (s->child(Room::kInfo)) out += "I";
        if (locked(i)) out += "L";
        return out.empty() ? "-" : out;
    }
    std::string seatsText() const {
        std::string out;
        for (int i = 0; i < Room::kSeatCount; ++i)
            out += (i ? " " : "") + seatText(i);
        return out;
    }

    // The next frame the room wrote on the gate.
    cmsg sent() {
        cmsg f;
        EXPECT_TRUE(m_gateLink.readFrame(f, std::chrono::seconds(5)));
        return f;
    }

    // Steps frames until `link` brings a frame (the room's asks wait on frames to go out).
    bool frameUntilRead(PeerLink& link, cmsg& out, int frames = 300) {
        for (int i = 0; i < frames; ++i) {
            m_driver.step(1);
            if (link.readFrame(out, std::chrono::milliseconds(10))) return true;
        }
        return false;
    }

    std::vector<TipDlg*> tipDialogs(engine::Scene* s) const {
        std::vector<TipDlg*> out;
        if (s)
            for (engine::Node* c : s->children())
                if (auto* d = dynamic_cast<TipDlg*>(c)) out.push_back(d);
        return out;
    }
    // The texts of the floating tips below `parent`.
    static std::vector<std::string> textTips(engine::Node* parent) {
        std::vector<std::string> out;
        if (parent)
            for (engine::Node* c : parent->children())
                if (auto* a = dynamic_cast<CMyAnimation*>(c))
                    if (a->kind() == CMyAnimation::kTextTip)
                        if (auto* t = dynamic_cast<engine::ui::Text*>(a->child("TEXT")))
                            out.push_back(t->string());
        return out;
    }

    engine::TestDriver& driver() { return m_driver; }
    const engine::TestDriver& driver() const { return m_driver; }
    engine::Scene* lobby() const { return m_lobby; }

    PeerListener m_gate;
    PeerLink m_gateLink;

  private:
    engine::TestDriver m_driver;
    engine::Scene* m_lobby = nullptr;
    std::filesystem::path m_writable;
};
