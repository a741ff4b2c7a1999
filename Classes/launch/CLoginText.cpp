/*
 * Builds each login text by adding the keys one by one to a new object, so the order of the add
 * calls is the key order of the printed text.
 */
#include "launch/CLoginText.h"

#include "net/CClient.h"

std::string CLoginText::official(int area, const std::string& usr, const std::string& password) {
    json::Ptr obj = json::newObject();
    json::addInt(obj.get(), "area", area);
    json::addInt(obj.get(), "cid", kOwnAccounts);
    json::addText(obj.get(), "usr", usr);
    // An own account sends its user name as the openid too.
    json::addText(obj.get(), "openid", usr);
    json::addText(obj.get(), "pw", CClient::makeMD5(password, false));
    return json::print(obj.get());
}

std::string CLoginText::platform(int area, int cid, const std::string& openid,
                                 const cJSON* platform) {
    json::Ptr obj = json::newObject();
    json::addInt(obj.get(), "area", area);
    json::addInt(obj.get(), "cid", cid);
    json::addText(obj.get(), "openid", openid);
    // Without a number, null included, the key is left out altogether.
    if (auto number = json::asNumber(platform)) json::addNumber(obj.get(), "platform", *number);
    return json::print(obj.get());
}
