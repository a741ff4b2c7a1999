/*
 * Builds the signed JSON text of a payment order. make reads the clock and draws three random
 * values, requestId joins them with the role id, and body writes the fields and signs those same
 * values, so the sign matches the order it travels in.
 */
#include "store/COrderRequest.h"

#include <cstdio>
#include <ctime>
#include <random>

#include "json/Json.h"
#include "net/CClient.h"

extern const char kOriginBytes[];
extern const std::size_t kOriginSize;

namespace {

// Keeps the last four decimal digits of the magnitude: -12345 gives 2345.
unsigned fourDigits(int v) {
    // Widened first: the magnitude of INT_MIN does not fit an int.
    const long long wide = v;
    return static_cast<unsigned>((wide < 0 ? -wide : wide) % 10000);
}

}  // namespace

std::string COrderRequest::originText() {
    // The length is passed explicitly, so a zero byte would not cut the text short.
    return std::string(kOriginBytes, kOriginSize);
}

std::string COrderRequest::requestId(uint32_t roleid, uint64_t seconds, int r1, int r2, int r3) {
    // Sized for the longest parts, so a later time or a wide value cannot run over it.
    char buf[64];
    // Role 42, second 1000 and the values 7, 12345 and -3 give 00000000421000000723450003.
    std::snprintf(buf, sizeof buf, "%010u%llu%04u%04u%04u", roleid,
                  static_cast<unsigned long long>(seconds), fourDigits(r1), fourDigits(r2),
                  fourDigits(r3));
    return buf;
}

std::string COrderRequest::sign(int cid, int itemid, const std::string& requestid,
                                uint32_t roleid) {
    // The parts are joined without separators, so their order and decimal form are part of what is
    // signed.
    return CClient::makeSHA256(std::to_string(cid) + std::to_string(itemid) + requestid +
                                   std::to_string(roleid) + originText(),
                               false);
}

std::string COrderRequest::body(int cid, int itemid, const std::string& requestid,
                                uint32_t roleid) {
    json::Ptr order = json::newObject();
    json::addInt(order.get(), "cid", cid);
    json::addInt(order.get(), "itemid", itemid);
    json::addText(order.get(), "requestid", requestid);
    json::addInt(order.get(), "roleid", roleid);
    json::addText(order.get(), "sign", sign(cid, itemid, requestid, roleid));
    return json::print(order.get());
}

std::string COrderRequest::make(int cid, int itemid, uint32_t roleid) {
    // Seeded on the first call only; later orders continue the same sequence.
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, 9999);
    const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
    return body(cid, itemid, requestId(roleid, now, pick(random), pick(random), pick(random)),
                roleid);
}
