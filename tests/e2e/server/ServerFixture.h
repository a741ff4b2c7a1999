#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "LoopbackServerConfig.h"
#include "TestClient.h"
#include "app/CServer.h"
#include "core/CDigest.h"
#include "core/CLog.h"
#include "terminal.pb.h"

// A real server on free loopback ports, with its own data directory.
class ServerFixture : public ::testing::Test {
  protected:
    void SetUp() override { tolvsrv::CLog::setQuiet(true); }
    void TearDown() override {
        if (server) server->stop();
    }

    virtual void tune(tolvsrv::CServerConfig&) {}

    void startServer() {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        tolvsrv::CServerConfig c = loopbackServerConfig(
            ::testing::TempDir() + "tolv_srv_" + info->test_suite_name() + "_" + info->name());
        std::remove((c.dataDir + "/tolv.db").c_str());
        std::remove((c.dataDir + "/tolv.db-wal").c_str());
        std::remove((c.dataDir + "/tolv.db-shm").c_str());
        // People have all the time they need.
        c.absentTurnS = 600;
        c.turnTimeoutS = 600;
        c.buildTimeoutS = 600;
        tune(c);
        config = c;
        server = std::make_unique<tolvsrv::CServer>(c);
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
    }

    static std::string loginText(const std::string& usr, const std::string& pw, int area = 1) {
        return "{\"area\":" + std::to_string(area) + ",\"cid\":100,\"usr\":\"" + usr +
               "\",\"openid\":\"" + usr + "\",\"pw\":\"" + tolvsrv::CDigest::md5Hex(pw) + "\"}";
    }

    // Logs in; returns the login answer.
    tolvsrv::Frame login(TestClient& c, const std::string& usr, const std::string& pw = "pw",
                         bool reconn = false) {
        Terminal::LoginAsk ask;
        ask.set_session(loginText(usr, pw));
        ask.set_reconn(reconn);
        c.send(1001, ask);
        auto f = c.expect(1001);
        EXPECT_TRUE(f) << "no login answer";
        return f ? *f : tolvsrv::Frame{};
    }

    // A fresh connection with a logged-in role named `nick`; returns its role id.
    uint32_t enter(TestClient& c, const std::string& nick) {
        if (!c.connect(server->gatePort())) return 0;
        tolvsrv::Frame f = login(c, nick + "_usr");
        auto res = TestClient::parse<Terminal::LoginRes>(f);
        if (res.role().roleid()) return res.role().roleid();
        Terminal::NewRoleAsk ask;
        ask.set_nickname(nick);
        ask.set_sex(1);
        c.send(1002, ask);
        auto made = c.expect(1002);
        if (!made || made->err) return 0;
        return TestClient::parse<Terminal::NewRoleRes>(*made).role().roleid();
    }

    // Connects `game` to the game server at `port` and asks to join `room` with `session`.
    bool joinGame(TestClient& game, uint16_t port, uint32_t room, const std::string& session) {
        if (!game.connect(port)) return false;
        Terminal::PlayerConnectAsk ask;
        ask.set_roomid(room);
        ask.set_session(session);
        return game.send(1401, ask);
    }

    // The game session a begin-game answer carries.
    static std::string sessionOf(const tolvsrv::Frame& begun) {
        return TestClient::parse<Terminal::BeginGameRes>(begun).session();
    }

    tolvsrv::CServerConfig config;
    std::unique_ptr<tolvsrv::CServer> server;
};
