#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "control/Mail.h"

// The plain fields of one role, as one value: CRole keeps one under the model lock and hands
// out whole copies, so a scene reads every field of the same moment.
struct RoleRecord {
    using ItemCount = std::pair<int, int>;  // (item id, count) or (card id, price in gems)

    int area = 1;
    uint32_t roleid = 0;
    int sex = 0;
    std::string nickname;
    std::string avatar;
    int level = 0, exp = 0, lev_exp = 0;
    int win = 0, lose = 0, escape = 0;
    int coins = 0, tickets = 0;
    int wealth = 0;
    int on_hero = 0, on_dice = 0, on_domain = 0;
    int rank = 0;
    int signTimes = 0;
    int signStamp = 0;
    std::vector<int> heros;
    std::vector<ItemCount> bag;
    std::map<std::string, int> dayWealth;  // "%d-%02d-%02d" -> wealth of that day
    int seat = 0;
    std::vector<ItemCount> pcards;
    uint32_t chatFriend = 0;
    std::vector<Mail> mails;
    bool mailCheck = false;
    int guiding = 0;
};
