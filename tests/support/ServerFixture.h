#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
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

    // Connects `game` to the game server at `port` and asks to join `room` with `session`.
    static bool joinGame(TestClient& game, uint16_t port, uint32_t room,
                         const std::string& session);

    // The game session a begin-game answer carries.
    static std::string sessionOf(const cmsg& begun);

    tolvsrv::CServerConfig config;
    std::unique_ptr<tolvsrv::CServer> server;
};
