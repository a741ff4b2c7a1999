#pragma once

#include <string>

#include "json/Json.h"

// The login texts the gateway expects, as JSON objects printed without spaces in a fixed key
// order. They carry the password digest: callers send them and never log or store them.
class CLoginText {
  public:
    // {"area":..,"cid":100,"usr":..,"openid":..,"pw":<lower-case MD5 of the password>}
    static std::string official(int area, const std::string& usr, const std::string& password);
    // {"area":..,"cid":..,"openid":..} and, when `platform` is a number, "platform" last.
    static std::string platform(int area, int cid, const std::string& openid,
                                const cJSON* platform);

    static constexpr int kOwnAccounts = 100;
};
