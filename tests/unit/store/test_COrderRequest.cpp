// The payment order: its request id, its sign and its text.
#include <gtest/gtest.h>

#include <climits>

#include "json/Json.h"
#include "net/CClient.h"
#include "store/COrderRequest.h"

TEST(COrderRequest, RequestIdPartsFollowEachOtherWithoutGaps) {
    struct Case {
        uint32_t roleid;
        uint64_t secs;
        int r1, r2, r3;
        const char* want;
    } cases[] = {
        {4711, 1700000000, 5, 12345, 9999,
         "0000004711170000000000052345"
         "9999"},
        {4294967295u, 1700000000, 0, 0, 0,
         "42949672951700000000"
         "000000000000"},
        // A later, eleven-digit time still fits; a negative random value counts as positive.
        {1, 99999999999ull, -5, INT_MIN, -10000,
         "000000000199999999999"
         "000536480000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, COrderRequest::requestId(c.roleid, c.secs, c.r1, c.r2, c.r3));
    EXPECT_EQ(32u, COrderRequest::requestId(4711, 1700000000, 1, 2, 3).size());
}

TEST(COrderRequest, TheBodyKeepsItsKeysInOrderAndSignsWithTheOrigin) {
    const std::string rid = COrderRequest::requestId(4711, 1700000000, 1, 2, 3);
    const std::string text = COrderRequest::body(100, 1, rid, 4711);
    const std::string sign = CClient::makeSHA256(
        "100" + std::string("1") + rid + "4711" + COrderRequest::originText(), false);
    EXPECT_EQ("{\"cid\":100,\"itemid\":1,\"requestid\":\"" + rid +
                  "\",\"roleid\":4711,\"sign\":\"" + sign + "\"}",
              text);
    EXPECT_EQ(64u, sign.size());
    // The build's origin is a setting of its own, never empty, never sent by itself.
    const std::string origin = COrderRequest::originText();
    ASSERT_FALSE(origin.empty());
    // The server drops the file's line break: so must the build.
    EXPECT_EQ(std::string::npos, origin.find_first_of("\r\n "));
    EXPECT_EQ(std::string::npos, text.find(COrderRequest::originText()));
}

TEST(COrderRequest, EachNewOrderHasAFreshRequestId) {
    json::Ptr a = json::parse(COrderRequest::make(100, 2, 4711));
    json::Ptr b = json::parse(COrderRequest::make(100, 2, 4711));
    ASSERT_TRUE(a && b);
    const std::string ra = json::textOr(a.get(), "requestid");
    EXPECT_EQ(0u, ra.rfind("0000004711", 0));
    EXPECT_EQ(32u, ra.size());
    EXPECT_NE(ra, json::textOr(b.get(), "requestid"));
}
