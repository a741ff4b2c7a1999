#include "support/LoopbackServerConfig.h"

tolvsrv::CServerConfig loopbackServerConfig(const std::string& dataDir) {
    tolvsrv::CServerConfig c;
    c.httpPort = 0;
    c.gatePort = 0;
    c.gamePort = 0;
    c.controlPort = 0;
    c.resDir = std::string(TOLV_SOURCE_DIR) + "/res/server";
    c.dataDir = dataDir;
    c.seed = 7;
    c.quiet = true;
    c.botPacing = false;
    c.botTurnS = 0;
    c.originText = "origin";
    return c;
}
