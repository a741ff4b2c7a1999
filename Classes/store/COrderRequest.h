#pragma once

#include <cstdint>
#include <string>

// The signed payment order the recharge dialog sends to the game's payment endpoint: its
// request id, its sign and its JSON text.
class COrderRequest {
  public:
    static constexpr const char* kPath = "/tolv_xpay";

    // The role id in ten digits, the seconds, then each random value modulo 10000 in four
    // digits; negative values count by their magnitude.
    static std::string requestId(uint32_t roleid, uint64_t seconds, int r1, int r2, int r3);
    // Lower-case hexadecimal SHA-256 of the channel, the item, the request id, the role id and
    // the origin text.
    static std::string sign(int cid, int itemid, const std::string& requestid, uint32_t roleid);
    // {"cid","itemid","requestid","roleid","sign"} printed without spaces, in that order.
    static std::string body(int cid, int itemid, const std::string& requestid, uint32_t roleid);
    // A new order for the own role now, with fresh random values.
    static std::string make(int cid, int itemid, uint32_t roleid);

    // The origin text this build signs with. Never log or show it.
    static std::string originText();
};
