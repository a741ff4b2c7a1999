#pragma once

#include <cstdint>
#include <string>

namespace tolvsrv {

// One payment order as the store keeps it, from the signed ask until its callback.
struct OrderRecord {
    std::string orderid;    // ours, unique across restarts of the same data
    std::string requestid;  // the client's
    uint32_t roleid = 0;
    int cid = 0;
    int itemid = 0;
    int tickets = 0;
    int price = 0;
    int64_t created = 0;  // seconds since 1970
    bool paid = false;
};

}  // namespace tolvsrv
