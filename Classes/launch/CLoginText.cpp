#include "launch/CLoginText.h"

#include <memory>

#include "net/CClient.h"

namespace {

struct JsonDeleter {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

std::string print(const Json& obj) {
    char* out = cJSON_PrintUnformatted(obj.get());
    if (out == nullptr) return "";
    std::string text(out);
    cJSON_free(out);
    return text;
}

}  // namespace

std::string CLoginText::official(int area, const std::string& usr, const std::string& password) {
    Json obj(cJSON_CreateObject());
    cJSON_AddNumberToObject(obj.get(), "area", area);
    cJSON_AddNumberToObject(obj.get(), "cid", kOwnAccounts);
    cJSON_AddStringToObject(obj.get(), "usr", usr.c_str());
    cJSON_AddStringToObject(obj.get(), "openid", usr.c_str());
    cJSON_AddStringToObject(obj.get(), "pw", CClient::makeMD5(password, false).c_str());
    return print(obj);
}

std::string CLoginText::platform(int area, int cid, const std::string& openid,
                                 const cJSON* platform) {
    Json obj(cJSON_CreateObject());
    cJSON_AddNumberToObject(obj.get(), "area", area);
    cJSON_AddNumberToObject(obj.get(), "cid", cid);
    cJSON_AddStringToObject(obj.get(), "openid", openid.c_str());
    if (cJSON_IsNumber(platform))
        cJSON_AddNumberToObject(obj.get(), "platform", platform->valuedouble);
    return print(obj);
}
