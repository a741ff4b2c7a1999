// Whatever bytes arrive on the gate or the game port, the server keeps serving: after each
// input a fresh connection must still log in.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/CServer.h"
#include "core/CLog.h"
#include "support/TestClient.h"
#include "terminal.pb.h"

namespace {

tolvsrv::CServer& server() {
    static std::unique_ptr<tolvsrv::CServer> s = [] {
        tolvsrv::CLog::setQuiet(true);
        tolvsrv::CServerConfig c;
        c.httpPort = 0;
        c.gatePort = 0;
        c.gamePort = 0;
        c.resDir = std::string(TOLV_SOURCE_DIR) + "/res/server";
        c.dataDir = "/tmp/tolv_fuzz_server_" + std::to_string(getpid());
        c.quiet = true;
        c.botTurnS = 0;
        c.botPacing = false;
        auto srv = std::make_unique<tolvsrv::CServer>(c);
        std::string error;
        if (!srv->start(error)) {
            std::fprintf(stderr, "fuzz: %s\n", error.c_str());
            std::abort();
        }
        return srv;
    }();
    return *s;
}

bool login(TestClient& c, const std::string& usr) {
    Terminal::LoginAsk ask;
    ask.set_session("{\"area\":1,\"cid\":100,\"usr\":\"" + usr + "\",\"openid\":\"" + usr +
                    "\",\"pw\":\"0123456789abcdef0123456789abcdef\"}");
    c.send(1001, ask);
    auto f = c.expect(1001, 5000);
    return f && f->err == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tolvsrv::CServer& s = server();
    if (size == 0) return 0;
    bool game = data[0] & 1;
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    {
        TestClient c;
        if (!c.connect(game ? s.gamePort() : s.gatePort())) std::abort();
        // past the login on the gate, so the bytes reach every handler
        if (!game && !login(c, "fuzzer")) std::abort();
        c.sendRaw(bytes);
        // frames are handled in order: the answer to this ask means all before it were seen,
        // unless the input ended inside a frame, which swallows it
        c.sendEmpty(game ? 1408 : 1905);
        c.expect(game ? 1408 : 1905, 200);
    }
    TestClient probe;
    if (!probe.connect(s.gatePort()) || !login(probe, "probe")) {
        std::fprintf(stderr, "fuzz: the server stopped serving logins\n");
        std::abort();
    }
    return 0;
}
