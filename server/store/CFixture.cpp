/*
 * Fills a store from JSON text, one account at a time, and stops at the first entry that cannot be
 * used, with the reason in error. Each new account is made first because its role needs the
 * account id the store hands back. Entries made before a failure stay in the store.
 */
#include "store/CFixture.h"

#include "core/CDigest.h"
#include "core/CFileText.h"
#include "json/Json.h"
#include "store/CStore.h"

namespace tolvsrv {

bool CFixture::loadFile(const std::string& path, CStore& store, std::string& error) {
    std::string text;
    if (!CFileText::read(path, text)) {
        error = "cannot read the fixture " + path;
        return false;
    }
    return load(text, store, error);
}

bool CFixture::load(const std::string& text, CStore& store, std::string& error) {
    // The tree must outlive the loop, since accounts and everything below it are pointers into it.
    json::Ptr root = json::parse(text);
    const cJSON* accounts = json::array(root.get(), "accounts");
    if (!accounts) {
        error = "the fixture needs an \"accounts\" array";
        return false;
    }
    for (const cJSON* a : json::items(accounts)) {
        std::string usr = json::textOr(a, "usr");
        if (usr.empty()) {
            error = "a fixture account without \"usr\"";
            return false;
        }
        // Skips the whole entry, so a role listed for an existing account is not created or
        // updated either.
        if (store.findAccount(usr)) continue;
        auto account = store.createAccount(usr, CDigest::md5Hex(json::textOr(a, "pw")));
        if (!account) {
            error = "fixture account " + usr + " could not be made";
            return false;
        }
        const cJSON* role = json::object(a, "role");
        // An account without a role is valid.
        if (!role) continue;
        RoleRecord r;
        r.account = account->id;
        // The area is read from the account entry, not from the role object.
        r.area = json::i32Or(a, "area", 1);
        r.nickname = json::textOr(role, "nickname");
        r.sex = json::i32Or(role, "sex", 2);
        r.avatar = json::textOr(role, "avatar");
        r.level = json::i32Or(role, "level", 2);
        // The default follows the level just read: level 2 gives 200.
        r.levExp = json::i32Or(role, "lev_exp", 100 * r.level);
        r.exp = json::i32Or(role, "exp", 0);
        r.coins = json::i32Or(role, "coins", 1000);
        r.tickets = json::i32Or(role, "tickets", 0);
        r.wealth = json::i32Or(role, "wealth", 0);
        r.rank = json::i32Or(role, "rank", 0);
        r.win = json::i32Or(role, "win", 0);
        r.lose = json::i32Or(role, "lose", 0);
        r.onHero = json::i32Or(role, "on_hero", 101);
        r.onDice = json::i32Or(role, "on_dice", 201);
        r.onDomain = json::i32Or(role, "on_domain", 0);
        // A list that is present replaces the record's default, even when it is empty; an absent
        // one leaves the default alone.
        if (const cJSON* heros = json::array(role, "heros")) {
            r.heros.clear();
            for (const cJSON* h : json::items(heros)) {
                if (auto id = json::asI32(h)) r.heros.push_back(*id);
            }
        }
        if (const cJSON* bag = json::array(role, "bag")) {
            r.bag.clear();
            for (const cJSON* b : json::items(bag)) {
                // Checking for exactly two elements is what makes child and child->next below
                // valid to follow.
                if (!cJSON_IsArray(b) || json::size(b) != 2) continue;
                auto item = json::asI32(b->child);
                auto count = json::asI32(b->child->next);
                if (item && count) r.bag.emplace_back(*item, *count);
            }
        }
        // createRole picks the role id itself. It fails on a nickname already in use, as that
        // column is unique.
        if (r.nickname.empty() || !store.createRole(r)) {
            error = "fixture role of " + usr + " could not be made";
            return false;
        }
    }
    return true;
}

}  // namespace tolvsrv
