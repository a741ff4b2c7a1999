#pragma once

#include <string>

#include "core/CServerConfig.h"

// The stand-in server as the tests run it: free loopback ports (the control channel too), the
// committed maps and item table, a fixed seed, no console output, computer players that act at
// once, and data written under `dataDir`.
tolvsrv::CServerConfig loopbackServerConfig(const std::string& dataDir);

// The login text of an account of that server with the password `pw` (sent as its digest).
std::string loopbackLoginText(const std::string& usr, const std::string& pw, int area = 1);
