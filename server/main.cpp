// tolv-server: the web entry, the gateway and the game server on 127.0.0.1.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "app/CServer.h"
#include "core/CLog.h"

int main(int argc, char** argv) {
    tolvsrv::CServerConfig config;
    std::string error;
    if (!config.parseArgs(argc, argv, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (config.testMode && config.testToken.empty()) {
        std::fprintf(stderr, "test mode needs --test-token\n");
        return 2;
    }
    // Every thread inherits this mask, so the stop signals reach only the wait below.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    tolvsrv::CServer server(config);
    if (!server.start(error)) {
        std::fprintf(stderr, "tolv-server: %s\n", error.c_str());
        return 1;
    }
    // Tests that ask for port 0 read the ports in use from this line.
    std::printf("tolv-server http=%u gate=%u game=%u control=%u\n", server.httpPort(),
                server.gatePort(), server.gamePort(), server.controlPort());
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    tolvsrv::CLog::line("tolv-server: stopping");
    server.stop();
    return 0;
}
