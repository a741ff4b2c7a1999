/*
 * Fills the hero, item, card price and mall tables from one JSON text and answers lookups in them.
 * A load parses first and then replaces the tables in an order that matters: mall offers are
 * checked through hero() and item(), so both lists must be filled before them. The lookups hand
 * out pointers into the vectors, which a further load invalidates.
 */
#include "core/CItemConfig.h"
#include "core/CFileText.h"

#include "core/CLog.h"
#include "json/Json.h"

namespace tolvsrv {

namespace {
int num(const cJSON* obj, const char* key) {
    return json::i32Or(obj, key, 0);
}
std::string str(const cJSON* obj, const char* key) {
    return json::textOr(obj, key);
}
// Whole numbers keep their place in the list (card prices are indexed by card id); a number
// that is not a whole 32-bit one reads as 0, other kinds are left out as before.
std::vector<int> ints(const cJSON* obj, const char* key) {
    std::vector<int> out;
    for (const cJSON* v : json::items(json::array(obj, key))) {
        if (!cJSON_IsNumber(v)) continue;
        std::optional<int32_t> n = json::asI32(v);
        if (!n) CLog::line("items: a number in \"%s\" is not a whole 32-bit one, read as 0", key);
        // Pushing 0 instead of skipping holds later entries at their index: [5, 2.5, 7] gives 5,
        // 0, 7, so card 2 still costs 7, and cardPrice() turns the 0 of card 1 into 1.
        out.push_back(n.value_or(0));
    }
    return out;
}
}  // namespace

bool CItemConfig::loadFile(const std::string& path, std::string& error) {
    std::string text;
    if (!CFileText::read(path, text)) {
        error = "cannot read " + path;
        return false;
    }
    return loadJson(text, error);
}

bool CItemConfig::loadJson(const std::string& text, std::string& error) {
    json::Ptr root = json::parse(text);
    if (!root) {
        error = "item table is not JSON";
        return false;
    }
    // Reached only once the text has parsed, so a broken text leaves the earlier tables whole. The
    // hero check at the end comes after this point: when it fails, the new tables are already in
    // place.
    m_heros.clear();
    m_items.clear();
    for (const cJSON* h : json::items(json::array(root.get(), "heros"))) {
        HeroDef d;
        d.id = num(h, "id");
        d.name = str(h, "name");
        d.desc = str(h, "desc");
        d.luckv = num(h, "luckv");
        d.cashpct = num(h, "cashpct");
        d.cards = ints(h, "cards");
        for (const cJSON* m : json::items(json::array(h, "magics"))) {
            d.magics.push_back({num(m, "id"), str(m, "name"), str(m, "desc")});
        }
        m_heros.push_back(d);
    }
    for (const cJSON* it : json::items(json::array(root.get(), "items"))) {
        ItemDef d;
        d.id = num(it, "id");
        d.name = str(it, "name");
        d.desc = str(it, "desc");
        d.luckv = num(it, "luckv");
        d.cashpct = num(it, "cashpct");
        d.cards = ints(it, "cards");
        m_items.push_back(d);
    }
    m_cardPrices = ints(root.get(), "card_prices");
    m_mall.clear();
    for (const cJSON* m : json::items(json::array(root.get(), "mall"))) {
        MallDef d{num(m, "itemid"), num(m, "coins"), num(m, "tickets")};
        // The client shows every offer from its configuration: one it cannot name is left out.
        if ((!hero(d.itemid) && !item(d.itemid)) || d.coins < 0 || d.tickets < 0 ||
            (d.coins == 0 && d.tickets == 0)) {
            CLog::line("items: mall offer %d without a record or a price, left out", d.itemid);
            continue;
        }
        m_mall.push_back(d);
    }
    // Only the hero list counts here; an item record with the same id does not satisfy the check.
    for (int id : {101, 102, 103}) {
        if (!hero(id)) {
            error = "item table lacks hero " + std::to_string(id);
            return false;
        }
    }
    return true;
}

const HeroDef* CItemConfig::hero(int id) const {
    // Linear search: of two records with one id the first is found.
    for (const HeroDef& h : m_heros) {
        if (h.id == id) return &h;
    }
    return nullptr;
}

const ItemDef* CItemConfig::item(int id) const {
    for (const ItemDef& i : m_items) {
        if (i.id == id) return &i;
    }
    return nullptr;
}

const MallDef* CItemConfig::mallItem(int itemid) const {
    for (const MallDef& m : m_mall) {
        if (m.itemid == itemid) return &m;
    }
    return nullptr;
}

int CItemConfig::cardPrice(int card) const {
    // A negative id, one past the list and a price of 0 or less all end at 1, so no card comes out
    // free.
    if (card >= 0 && static_cast<size_t>(card) < m_cardPrices.size() && m_cardPrices[card] > 0) {
        return m_cardPrices[card];
    }
    return 1;
}

}  // namespace tolvsrv
