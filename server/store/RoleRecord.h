#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvsrv {

// One role as the store keeps it; the gateway turns it into the wire's role data.
struct RoleRecord {
    uint32_t roleid = 0;
    int64_t account = 0;
    int area = 0;
    std::string nickname;
    int sex = 2;
    std::string avatar;
    int level = 1;
    int exp = 0;
    int levExp = 100;
    int win = 0;
    int lose = 0;
    int escape = 0;
    int rank = 0;
    int coins = 1000;
    int tickets = 0;
    int wealth = 0;
    int onHero = 101;
    int onDice = 201;
    int onDomain = 0;
    std::vector<int> heros{101};
    std::vector<std::pair<int, int>> bag{{201, 1}};
    int signStamp = 0;
    int signTimes = 0;
    std::string dayDate;
    int dayWealth = 0;
    int weekWealth = 0;
    bool bot = false;
};

}  // namespace tolvsrv
