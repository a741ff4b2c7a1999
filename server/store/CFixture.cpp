#include "store/CFixture.h"

#include <cjson/cJSON.h>

#include <memory>

#include "core/CDigest.h"
#include "core/CFileText.h"
#include "store/CStore.h"

namespace tolvsrv {

namespace {
struct JsonDeleter {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};

int num(cJSON* o, const char* k, int fallback) {
    cJSON* v = cJSON_GetObjectItemCaseSensitive(o, k);
    return cJSON_IsNumber(v) ? v->valueint : fallback;
}
std::string str(cJSON* o, const char* k) {
    cJSON* v = cJSON_GetObjectItemCaseSensitive(o, k);
    return cJSON_IsString(v) ? v->valuestring : "";
}
}  // namespace

bool CFixture::loadFile(const std::string& path, CStore& store, std::string& error) {
    std::string text;
    if (!CFileText::read(path, text)) {
        error = "cannot read the fixture " + path;
        return false;
    }
    return load(text, store, error);
}

bool CFixture::load(const std::string& text, CStore& store, std::string& error) {
    std::unique_ptr<cJSON, JsonDeleter> root(cJSON_Parse(text.c_str()));
    cJSON* accounts = root ? cJSON_GetObjectItemCaseSensitive(root.get(), "accounts") : nullptr;
    if (!cJSON_IsArray(accounts)) {
        error = "the fixture needs an \"accounts\" array";
        return false;
    }
    for (cJSON* a = accounts->child; a; a = a->next) {
        std::string usr = str(a, "usr");
        if (usr.empty()) {
            error = "a fixture account without \"usr\"";
            return false;
        }
        if (store.findAccount(usr)) continue;
        auto account = store.createAccount(usr, CDigest::md5Hex(str(a, "pw")));
        if (!account) {
            error = "fixture account " + usr + " could not be made";
            return false;
        }
        cJSON* role = cJSON_GetObjectItemCaseSensitive(a, "role");
        if (!cJSON_IsObject(role)) continue;
        RoleRecord r;
        r.account = account->id;
        r.area = num(a, "area", 1);
        r.nickname = str(role, "nickname");
        r.sex = num(role, "sex", 2);
        r.avatar = str(role, "avatar");
        r.level = num(role, "level", 2);
        r.levExp = num(role, "lev_exp", 100 * r.level);
        r.exp = num(role, "exp", 0);
        r.coins = num(role, "coins", 1000);
        r.tickets = num(role, "tickets", 0);
        r.wealth = num(role, "wealth", 0);
        r.rank = num(role, "rank", 0);
        r.win = num(role, "win", 0);
        r.lose = num(role, "lose", 0);
        r.onHero = num(role, "on_hero", 101);
        r.onDice = num(role, "on_dice", 201);
        r.onDomain = num(role, "on_domain", 0);
        cJSON* heros = cJSON_GetObjectItemCaseSensitive(role, "heros");
        if (cJSON_IsArray(heros)) {
            r.heros.clear();
            for (cJSON* h = heros->child; h; h = h->next) {
                if (cJSON_IsNumber(h)) r.heros.push_back(h->valueint);
            }
        }
        cJSON* bag = cJSON_GetObjectItemCaseSensitive(role, "bag");
        if (cJSON_IsArray(bag)) {
            r.bag.clear();
            for (cJSON* b = bag->child; b; b = b->next) {
                if (cJSON_GetArraySize(b) == 2) {
                    r.bag.emplace_back(cJSON_GetArrayItem(b, 0)->valueint,
                                       cJSON_GetArrayItem(b, 1)->valueint);
                }
            }
        }
        if (r.nickname.empty() || !store.createRole(r)) {
            error = "fixture role of " + usr + " could not be made";
            return false;
        }
    }
    return true;
}

}  // namespace tolvsrv
