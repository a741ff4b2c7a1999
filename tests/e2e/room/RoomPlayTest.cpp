// Rooms with two real client processes and one real server: an invitation into a two against
// two room that begins and reaches the game server, a fast one against one match of the two, and
// a gate link dropped in the room. Each client runs a script; they meet through marks (empty
// files one writes and the other waits for) and through what each sees of the other.
#include <curl/curl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ClientProcess.h"
#include "json/Json.h"
#include "store/CStore.h"
#include "support/ServerFixture.h"
#include "support/Wait.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kToken = "room-e2e";
constexpr double kRunS = 60;  // a bound for a whole client run, never reached when it works

size_t collect(char* p, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, size * n);
    return size * n;
}

class RoomPlay : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::path(::testing::TempDir()) / (std::string("tolv_room_") + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void tune(tolvsrv::CServerConfig& c) override {
        c.testMode = true;
        c.testToken = kToken;
        c.inviteOffer = true;
        c.bots = true;
        c.matchBotAfterS = m_matchBotAfterS;
        c.matchAutobeginMs = 300;
        c.startConnectTimeoutS = 30;  // no cancel comes while a test looks at a begin
    }

    // An account "<nick>_usr" (password "pw") with a role, made before the clients start so
    // that their scripts know the role ids.
    uint32_t makeRole(const std::string& nick) {
        TestClient c;
        const uint32_t id = enter(c, nick);
        EXPECT_NE(id, 0u) << nick;
        return id;
    }

    static std::string logIn(const std::string& nick) {
        return "wait 30 //LOGIN_PANEL/BTN_LOGIN\n"
               "type //LOGIN_PANEL/USR " +
               nick +
               "_usr\n"
               "type //LOGIN_PANEL/PW pw\n"
               "tap //LOGIN_PANEL/BTN_LOGIN\n"
               "wait 20 //HEAD_FRAME\n";
    }

    std::string mark(const std::string& name) const { return (m_dir / name).string(); }
    // Script lines: leave a mark; wait for one.
    std::string markLine(const std::string& name) const { return "mark " + mark(name) + "\n"; }
    std::string waitMark(const std::string& name) const {
        return "wait-file 40 " + mark(name) + "\n";
    }
    // The last lines of a script: a mark where the test looks, then its "checked" to end.
    std::string markAndQuit(const std::string& name) const {
        return markLine(name) + waitMark("checked") + "quit\n";
    }
    // A room from the lobby's custom-room button: two seats, or four; the own seat shows.
    static std::string makeRoom(bool fourSeats) {
        return std::string(
                   "tap //CUSTOM_ROOM\n"
                   "wait 10 //CREATE_ROOM/OK\n") +
               (fourSeats ? "tap //CREATE_ROOM/2V2\n" : "") +
               "tap //CREATE_ROOM/OK\n"
               "wait 10 //SEAT0/AVATAR\n";
    }
    // Opens the room's invite list and invites `roleid` from it.
    static std::string invite(uint32_t roleid) {
        const std::string row = "//" + std::to_string(roleid) + "/SEND_INVITE\n";
        return "tap //ROOM/INVITE\nwait 5 " + row + "tap " + row;
    }
    static constexpr const char* kAccept =
        "wait 40 //ROOM_INVITE/ACCEPT\n"
        "tap //ROOM_INVITE/ACCEPT\n";

    void run(ClientProcess& client, const std::string& name, const std::string& script) {
        const fs::path shots = m_dir / name;
        fs::create_directories(shots / "writable");
        // Each client's install has had its novice guide, so the lobby takes the script's taps.
        std::ofstream(shots / "writable" / "settings.json") << "{\"DO_GUIDE\": \"1\"}\n";
        const std::string file = (m_dir / (name + ".script")).string();
        std::ofstream(file) << script;
        const std::vector<std::string> args{
            "--headless",
            "--domain",
            "http://127.0.0.1:" + std::to_string(server->httpPort()),
            "--res",
            TOLV_BUILD_DIR,
            "--writable",
            (shots / "writable").string() + "/",
            "--script",
            file,
            "--shots",
            shots.string()};
        ASSERT_TRUE(client.start(TOLV_CLIENT_BIN, args, (m_dir / (name + ".log")).string()));
    }

    // The client's exit status; its failed script line and its last log lines when not 0.
    static int finish(ClientProcess& client, const std::string& name) {
        const int status = client.wait(kRunS);
        if (status != 0) {
            const std::string log = client.log();
            std::string failed;
            for (size_t at = log.find("script line"); at != std::string::npos;
                 at = log.find("script line", at + 1))
                failed += log.substr(at, log.find('\n', at) - at) + "\n";
            ADD_FAILURE() << name << " exited with " << status << "\n"
                          << failed << "--- last lines:\n"
                          << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        }
        return status;
    }

    long control(const std::string& method, const std::string& path, const std::string& body,
                 std::string* out = nullptr) {
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                 curl_easy_cleanup);
        const std::string url = "http://127.0.0.1:" + std::to_string(server->controlPort()) + path;
        std::string reply;
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
        curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
        const std::string token = std::string("X-Test-Token: ") + kToken;
        curl_slist* headers = curl_slist_append(nullptr, token.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
        if (method == "POST") {
            curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        }
        long status = 0;
        if (curl_easy_perform(curl.get()) == CURLE_OK)
            curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        if (out) *out = reply;
        return status;
    }

    // The gateway's view: {"online":[{roleid, connected, roomid, ...}], "rooms":[...]}.
    json::Ptr gateState() {
        std::string text;
        EXPECT_EQ(200, control("GET", "/test/state", "", &text));
        json::Ptr all = json::parse(text);
        const cJSON* gate = json::object(all.get(), "gate");
        return gate ? json::clone(gate) : json::newObject();
    }
    static const cJSON* onlineRole(const cJSON* state, uint32_t roleid) {
        for (const cJSON* r : json::items(json::array(state, "online")))
            if (json::u32Or(r, "roleid", 0) == roleid) return r;
        return nullptr;
    }
    // Waits for the marks the clients leave once they are where the test looks.
    bool marked(std::initializer_list<const char*> names) {
        return waitUntil(
            [&] {
                for (const char* n : names)
                    if (!fs::exists(mark(n))) return false;
                return true;
            },
            std::chrono::seconds(60));
    }
    void leaveMark(const char* name) { std::ofstream(mark(name)).put('\n'); }
    // Lets both clients end (their scripts wait for "checked") and checks that they did.
    void endBoth(ClientProcess& x, const char* xName, ClientProcess& y, const char* yName) {
        leaveMark("checked");
        EXPECT_EQ(0, finish(x, xName));
        EXPECT_EQ(0, finish(y, yName));
    }

    double m_matchBotAfterS = 3;
    fs::path m_dir;
};

const std::string kBot = std::to_string(tolvsrv::CStore::kFirstBotId);

}  // namespace

// A creates a two against two room and invites B from the room's list; B accepts and gets
// ready; A sees B's seat ready, invites a computer player, and begins; the last seat gets a
// computer player too, and both clients reach the game server.
TEST_F(RoomPlay, InvitedIntoATwoAgainstTwoRoomBothReachTheGame) {
    startServer();
    const uint32_t aster = makeRole("Aster");
    const uint32_t birch = makeRole("Birch");

    ClientProcess ca, cb;
    run(cb, "b",
        logIn("Birch") + markLine("b-lobby") + kAccept +
            "wait 10 //SEAT0/AVATAR\n"
            "wait 10 //SEAT2/AVATAR\n"
            "wait 10 //SEAT0/HOSTSEAT\n"
            "tap //ROOM/BEGIN\n"
            "wait-node 10 //ROOM/BEGIN disabled\n"
            "screenshot room.png\n"
            "wait 40 //GAME_SCENE\n"
            "screenshot game.png\n" +
            markAndQuit("b-game"));
    run(ca, "a",
        waitMark("b-lobby") + logIn("Aster") + makeRoom(true) + invite(birch) +
            "wait 20 //SEAT2/AVATAR\n"
            "wait-node 20 //SEAT2/READY ui_room_s_ready.png\n"
            "tap //" +
            kBot + "/SEND_INVITE\n" +
            "wait 10 //SEAT1/AVATAR\n"
            "tap //DLG_INVITE/CLOSE\n"
            "wait-gone 5 //DLG_INVITE\n"
            "screenshot room.png\n"
            "tap //ROOM/BEGIN\n"
            "wait 40 //GAME_SCENE\n"
            "screenshot game.png\n" +
            markAndQuit("a-game"));

    const bool there = marked({"a-game", "b-game"});
    if (there) {
        // One room of four: the two people where they sat, computer players on 1 and 3.
        json::Ptr state = gateState();
        const cJSON* rooms = json::array(state.get(), "rooms");
        ASSERT_EQ(1, json::size(rooms));
        const cJSON* seats = json::array(cJSON_GetArrayItem(rooms, 0), "seats");
        ASSERT_EQ(4, json::size(seats));
        EXPECT_EQ(aster, json::asU32(cJSON_GetArrayItem(seats, 0)).value_or(0));
        EXPECT_EQ(birch, json::asU32(cJSON_GetArrayItem(seats, 2)).value_or(0));
        for (int s : {1, 3})
            EXPECT_GE(json::asU32(cJSON_GetArrayItem(seats, s)).value_or(0),
                      tolvsrv::CStore::kFirstBotId)
                << s;
    }
    endBoth(ca, "a", cb, "b");
    EXPECT_TRUE(there);
}

// Both clients ask for a one against one match; the server seats them in one room, which
// begins by itself once both joined.
TEST_F(RoomPlay, AFastOneAgainstOneMatchLandsBothInOneRoom) {
    m_matchBotAfterS = 0;  // no computer player takes the place of the one who comes second
    startServer();
    const uint32_t cedar = makeRole("Cedar");
    const uint32_t dahlia = makeRole("Dahlia");

    auto match = [&](const char* who) {
        return std::string(
                   "tap //1V1\n"
                   "wait 10 //AUTO_MATCH_PANEL\n"
                   "wait 30 //ROOM\n"
                   "wait 10 //SEAT0/AVATAR\n"
                   "wait 10 //SEAT2/AVATAR\n"
                   "screenshot room.png\n"
                   "wait 40 //GAME_SCENE\n"
                   "screenshot game.png\n") +
               markAndQuit(who);
    };
    ClientProcess cc, cd;
    run(cc, "c", logIn("Cedar") + match("c-game"));
    run(cd, "d", logIn("Dahlia") + match("d-game"));

    const bool there = marked({"c-game", "d-game"});
    if (there) {
        json::Ptr state = gateState();
        const cJSON* c = onlineRole(state.get(), cedar);
        const cJSON* d = onlineRole(state.get(), dahlia);
        ASSERT_TRUE(c && d);
        EXPECT_NE(0u, json::u32Or(c, "roomid", 0));
        EXPECT_EQ(json::u32Or(c, "roomid", 0), json::u32Or(d, "roomid", 1)) << "one room";
    }
    endBoth(cc, "c", cd, "d");
    EXPECT_TRUE(there);
}

// The host's gate link drops while both wait in the room: the server takes the host out at
// once and the other member sees the seat empty and the host flag move to its own seat, whose
// button turns into begin; the dropped client logs in again by itself, closes its room scene
// and is back in the lobby.
TEST_F(RoomPlay, AGateLinkDroppedInTheRoomLogsInAgainAndLandsInTheLobby) {
    startServer();
    const uint32_t elm = makeRole("Elm_");
    const uint32_t fern = makeRole("Fern");

    ClientProcess ce, cf;
    run(cf, "f",
        logIn("Fern") + markLine("f-lobby") + kAccept +
            "wait 10 //SEAT0/HOSTSEAT\n"
            "wait 10 //SEAT2/AVATAR\n" +
            markLine("f-seated") +
            "wait-gone 30 //SEAT0/AVATAR\n"
            "wait 10 //SEAT2/HOSTSEAT\n"
            "wait-gone 5 //SEAT0/HOSTSEAT\n"
            "wait-node 5 //ROOM/BEGIN ui_room_btn_begin.png\n"
            "screenshot host-moved.png\n" +
            markAndQuit("f-host"));
    run(ce, "e",
        waitMark("f-lobby") + logIn("Elm_") + makeRoom(true) + invite(fern) +
            "wait 20 //SEAT2/AVATAR\n"
            "tap //DLG_INVITE/CLOSE\n" +
            markLine("e-seated") +
            // The room scene goes once the link is back: the lobby runs again.
            "wait 30 //HEAD_FRAME\n"
            "wait-gone 5 //ROOM\n"
            "screenshot lobby-again.png\n" +
            markAndQuit("e-lobby"));

    const bool seated = marked({"e-seated", "f-seated"});
    if (seated) {
        EXPECT_EQ(200, control("POST", "/test/drop", "{\"role\":" + std::to_string(elm) + "}"));
    }
    const bool after = seated && marked({"e-lobby", "f-host"});
    if (after) {
        // The dropped host is connected again and in no room; the room is Fern's, as host.
        json::Ptr state = gateState();
        const cJSON* host = onlineRole(state.get(), elm);
        ASSERT_NE(nullptr, host);
        EXPECT_TRUE(json::boolOr(host, "connected", false));
        EXPECT_EQ(0u, json::u32Or(host, "roomid", 99));
        const cJSON* rooms = json::array(state.get(), "rooms");
        ASSERT_EQ(1, json::size(rooms));
        const cJSON* room = cJSON_GetArrayItem(rooms, 0);
        EXPECT_EQ(2, json::i32Or(room, "host", -1));
        EXPECT_EQ(json::u32Or(room, "roomid", 0),
                  json::u32Or(onlineRole(state.get(), fern), "roomid", 0));
    }
    endBoth(ce, "e", cf, "f");
    EXPECT_TRUE(after);
}

// A game link that was up and dropped is retried until it is closed. Here the game server
// takes the link after the begin and never answers (so the room stays starting), then drops it
// and refuses for a while. Leaving the room closes the waiting link for good: once the game
// server serves again, three seconds in the lobby bring no reconnection (the client retries
// every two).
TEST_F(RoomPlay, AGameLinkDroppedAfterTheBeginIsClosedForGoodWhenTheRoomIsLeft) {
    startServer();
    makeRole("Gale");
    ClientProcess cg;
    run(cg, "g",
        logIn("Gale") + makeRoom(false) + markLine("g-room") + waitMark("silent") +
            "tap //ROOM/BEGIN\n"
            "wait-node 10 //SEAT0/READY ui_room_gready0p.png\n" +
            markLine("g-begun") + waitMark("dropped") +
            "tap //ROOM/CLOSE\n"
            "wait 10 //HEAD_FRAME\n"
            "wait-gone 5 //ROOM\n" +
            markLine("g-lobby") + waitMark("serving") +
            "step 180\n"
            "quit\n");
    auto listen = [&](const char* mode) {
        return control("POST", "/test/listen",
                       std::string(R"({"port":"game","mode":")") + mode + "\"}");
    };
    ASSERT_TRUE(marked({"g-room"}));
    EXPECT_EQ(200, listen("blackhole"));
    leaveMark("silent");
    ASSERT_TRUE(marked({"g-begun"}));
    EXPECT_EQ(200, listen("refuse"));
    const std::regex lost("Conn (\\d+) lost");
    std::smatch m;
    std::string log;
    ASSERT_TRUE(waitUntil([&] { return std::regex_search(log = cg.log(), m, lost); }))
        << "the game link did not drop";
    const std::string link = m[1];
    leaveMark("dropped");
    ASSERT_TRUE(marked({"g-lobby"}));
    EXPECT_EQ(200, listen("normal"));
    leaveMark("serving");
    ASSERT_EQ(0, finish(cg, "g"));

    log = cg.log();
    const size_t dropped = log.find("Conn " + link + " lost");
    const size_t closed = log.find("Close conn " + link + " finish.");
    ASSERT_NE(std::string::npos, closed) << "the room's leave closed the waiting link";
    EXPECT_LT(dropped, closed);
    EXPECT_EQ(std::string::npos, log.find("#" + link + " clientReconn"))
        << "the closed link came back";
}
