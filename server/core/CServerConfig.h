#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tolvsrv {

struct AreaEntry {
    int id = 0;
    std::string name;
    int state = 0;
};

struct RechargeOffer {
    int id = 0;
    int tickets = 0;
    int price = 0;  // hundredths
};

// Everything the server can be told: command line first, then a JSON config file whose keys
// match the long option names with '_' for '-'. Unknown keys are logged and ignored.
struct CServerConfig {
    std::string host = "127.0.0.1";
    int httpPort = 8080;
    int gatePort = 9001;
    int gamePort = 9002;
    int controlPort = 9100;  // only listened on in test mode
    std::string dataDir = ".";
    std::string resDir;  // where the maps live; empty = beside the binary's source tree
    uint64_t seed = 1;
    bool bots = true;
    // The login and role-creation answers also list online roles and the computer players as
    // friends, so that a room has someone to invite before a role has friends of its own.
    bool inviteOffer = true;
    double timeScale = 1.0;  // multiplies every timeout and the bots' pacing; 0 = at once
    bool testMode = false;
    std::string testToken;
    std::string originText;  // payment sign secret: never logged
    std::string originFile;  // read for originText when that is empty; empty: this build's own
    bool autoRegister = true;
    bool trustPlatformLogin = true;
    bool quiet = false;
    std::string fixture;    // accounts and roles to start from (also after a test reset)
    std::string traceFile;  // the frame log is also appended here

    // entry answer
    std::vector<AreaEntry> areas{{1, "Loopback 1", 1}, {2, "Loopback 2", 0}};
    int versionCode = 1;
    std::string versionContent = "A new version is available.";
    int versionForce = 0;
    std::string apkFile;  // served under /apk/<name>; its MD5 is the "sig"
    int maintainForce = 0;
    std::string maintainContent;
    std::string lobbyMaintain;  // non-empty adds the top-level "maintain"

    // rule constants and timers (seconds unless named otherwise)
    double turnTimeoutS = 30;
    double buildTimeoutS = 15;
    double absentTurnS = 3;
    double startConnectTimeoutS = 30;
    double matchBotAfterS = 3;
    double matchAutobeginMs = 1000;
    double matchedJoinTimeoutS = 10;
    double offlineGraceS = 10;
    double offlineForgetS = 600;  // an offline role out of rooms and games leaves memory then
    double loginBackoffS = 1;     // the first lock after repeated wrong passwords; then doubles
    int newAccountsPerConn = 3;   // own accounts one connection may create
    double botTurnS = -1;         // a computer player's wait; below 0: the absent seats' wait
    bool botPacing = true;        // off: computer players act without waiting for the last move
    int refreshTicket = 2;
    int refreshCoin = 100;
    std::vector<RechargeOffer> recharges{{1, 60, 600}, {2, 300, 3000}, {3, 980, 9800}};
    std::vector<int> signins{100, 200, 300, 400, 500, 1000};
    // board rule constants by name ("start_cash", "round_cap", ...), over the rules' defaults
    std::map<std::string, int> rules;

    // Reads argv; on a bad option fills `error` and returns false.
    bool parseArgs(int argc, char** argv, std::string& error);
    // Applies a JSON config file over the current values.
    bool loadFile(const std::string& path, std::string& error);
    bool loadJson(const std::string& text, std::string& error);
    static std::string usage();
};

}  // namespace tolvsrv
