#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Cmd.h"
#include "ErrCode.h"
#include "app/CServer.h"
#include "core/CDigest.h"
#include "core/CLog.h"
#include "support/LoopbackServerConfig.h"
#include "support/TestClient.h"
#include "terminal.pb.h"

// A real server on free loopback ports, with its own data directory.
class ServerFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A test's changes to the configuration, applied before the server starts.
    virtual void tune(tolvsrv::CServerConfig&) {}

    void startServer();

    // The login text of an account with the password `pw` (sent as its digest).
    static std::string loginText(const std::string& usr, const std::string& pw, int area = 1);

    // Logs in; returns the login answer.
    cmsg login(TestClient& c, const std::string& usr, const std::string& pw = "pw",
               bool reconn = false);

    // A fresh connection with a logged-in role named `nick`; returns its role id.
    uint32_t enter(TestClient& c, const std::string& nick);

    // Creates a room (`team`: one for matching as a team); its id, 0 when refused.
    static uint32_t createRoom(TestClient& c, int playernum, const std::string& map,
                               bool team = false, int mode = 1);
    // Asks to join `roomid`; the answer.
    static std::optional<cmsg> joinRoom(TestClient& c, uint32_t roomid);

    // Connects `game` to the game server at `port` and asks to join `room` with `session`.
    static bool joinGame(TestClient& game, uint16_t port, uint32_t room,
                         const std::string& session);

    // The game session a begin-game answer carries.
    static std::string sessionOf(const cmsg& begun);

    tolvsrv::CServerConfig config;
    std::unique_ptr<tolvsrv::CServer> server;
};
