#include "support/LoopbackServerConfig.h"

#include "core/CDigest.h"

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
    // Friend lists hold friends only; a test that wants the offered roles turns it on.
    c.inviteOffer = false;
    c.botPacing = false;
    c.botTurnS = 0;
    c.originText = "origin";
    return c;
}

std::string loopbackLoginText(const std::string& usr, const std::string& pw, int area) {
    return "{\"area\":" + std::to_string(area) + ",\"cid\":100,\"usr\":\"" + usr +
           "\",\"openid\":\"" + usr + "\",\"pw\":\"" + tolvsrv::CDigest::md5Hex(pw) + "\"}";
}
