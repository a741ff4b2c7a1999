/*
 * Holds one mail as plain data without behaviour; a new record starts unread, with id 0 and no
 * items.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct Mail {
    enum State { kUnread = 0, kRead = 1, kFinished = 2 };

    uint32_t id = 0;
    std::string name;
    std::string title;
    std::string sender;
    std::string content;
    int state = kUnread;
    std::string dtime;
    std::vector<std::pair<int, int>> items;  // (item id, count)
};
