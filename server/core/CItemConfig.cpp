#include "core/CItemConfig.h"
#include "core/CFileText.h"

#include <cjson/cJSON.h>

#include <memory>

namespace tolvsrv {

namespace {
struct JsonDeleter {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};

int num(cJSON* obj, const char* key) {
    cJSON* v = cJSON_GetObjectItemCaseSensitive(obj, key);
    return cJSON_IsNumber(v) ? v->valueint : 0;
}
std::string str(cJSON* obj, const char* key) {
    cJSON* v = cJSON_GetObjectItemCaseSensitive(obj, key);
    return cJSON_IsString(v) ? v->valuestring : "";
}
std::vector<int> ints(cJSON* obj, const char* key) {
    std::vector<int> out;
    cJSON* arr = cJSON_GetObjectItemCaseSensitive(obj, key);
    for (cJSON* v = cJSON_IsArray(arr) ? arr->child : nullptr; v; v = v->next) {
        if (cJSON_IsNumber(v)) out.push_back(v->valueint);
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
    std::unique_ptr<cJSON, JsonDeleter> root(cJSON_Parse(text.c_str()));
    if (!root) {
        error = "item table is not JSON";
        return false;
    }
    m_heros.clear();
    m_items.clear();
    cJSON* heros = cJSON_GetObjectItemCaseSensitive(root.get(), "heros");
    for (cJSON* h = cJSON_IsArray(heros) ? heros->child : nullptr; h; h = h->next) {
        HeroDef d;
        d.id = num(h, "id");
        d.name = str(h, "name");
        d.desc = str(h, "desc");
        d.luckv = num(h, "luckv");
        d.cashpct = num(h, "cashpct");
        d.cards = ints(h, "cards");
        cJSON* magics = cJSON_GetObjectItemCaseSensitive(h, "magics");
        for (cJSON* m = cJSON_IsArray(magics) ? magics->child : nullptr; m; m = m->next) {
            d.magics.push_back({num(m, "id"), str(m, "name"), str(m, "desc")});
        }
        m_heros.push_back(d);
    }
    cJSON* items = cJSON_GetObjectItemCaseSensitive(root.get(), "items");
    for (cJSON* it = cJSON_IsArray(items) ? items->child : nullptr; it; it = it->next) {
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
    for (int id : {101, 102, 103}) {
        if (!hero(id)) {
            error = "item table lacks hero " + std::to_string(id);
            return false;
        }
    }
    return true;
}

const HeroDef* CItemConfig::hero(int id) const {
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

int CItemConfig::cardPrice(int card) const {
    if (card >= 0 && static_cast<size_t>(card) < m_cardPrices.size() && m_cardPrices[card] > 0) {
        return m_cardPrices[card];
    }
    return 1;
}

}  // namespace tolvsrv
