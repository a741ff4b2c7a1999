/*
 * Loads the resource documents, fills the fixed board tables and keeps the server's item tables,
 * the avatars, the house pictures and the word filter for the whole process. loadJsonCfg has to
 * come before init, because init takes the map titles from the name document. The item tables go
 * in and out as copies under one mutex; the other members have no lock. After reset both loading
 * steps are needed again.
 */
#include "config/CGameCfg.h"

#include <limits>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"

CGameCfg* CGameCfg::instance() {
    static CGameCfg store;
    return &store;
}

CGameCfg::~CGameCfg() {
    // Past the Director's end its renderer has already taken every texture with it.
    if (engine::Director::instanceIfAlive()) clearAvatars();
}

json::Ptr CGameCfg::parseJsonCfg(const std::string& text) {
    std::string joined;
    joined.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        // Only spaces are skipped. On a blank line the search stops at the line break itself, so
        // first equals end, and at the end of the text it gives npos; both fail the test below and
        // the line is dropped. A '#' further along a line is kept as content. The lines "{", " #
        // x" and "\"a\":1}" join to {"a":1}.
        size_t first = text.find_first_not_of(' ', pos);
        if (first < end && text[first] != '#') joined.append(text, pos, end - pos);
        pos = end + 1;
    }
    return json::parse(joined);
}

bool CGameCfg::loadJsonCfg() {
    struct Doc {
        const char* file;
        json::Ptr* slot;
    };
    const Doc docs[] = {{"sys.json", &m_sys},
                        {"err.json", &m_err},
                        {"tip.json", &m_tip},
                        {"name.json", &m_name},
                        {"guide.json", &m_guide}};
    auto* files = engine::FileUtils::getInstance();
    for (const Doc& d : docs) {
        auto text = files->getDataFromFile(d.file);
        if (!text) {
            engine::log("config: %s not found", d.file);
            return false;
        }
        // Parsed into a local first, so a document that fails leaves its slot as it was.
        json::Ptr doc = parseJsonCfg(*text);
        if (!doc) {
            engine::log("config: %s does not parse", d.file);
            return false;
        }
        *d.slot = std::move(doc);
    }
    // The result is not tested: the word list has no say in the return value, which speaks for the
    // five documents.
    setSensitiveWords(files->getStringFromFile("sensitive.word"));
    return true;
}

void CGameCfg::init() {
    m_heroIds = {101, 102, 103};
    m_heroOffsets = {{101, {0, -20}}, {102, {0, -15}}, {103, {0, -20}}};
    m_npcOffsets = {{1, {-8, 10}}, {2, {-8, 10}}, {3, {0, 10}},  {4, {0, 10}},
                    {5, {0, 0}},   {6, {-5, 5}},  {7, {0, 5}},   {8, {0, 0}},
                    {9, {0, 0}},   {10, {0, 0}},  {11, {-2, 8}}, {12, {-5, 0}}};
    // The outer key is the domain type and the inner one the house size. The sizes 100, 200 and
    // 300 are the same ids that name the 1x1, 2x2 and 3x3 seat pictures in the grid table below.
    m_domainOffsets = {
        {301, {{100, {-28, -12}}, {200, {-36, -18}}, {300, {-46, -24}}}},
        {302, {{100, {-28, -22}}, {200, {-30, -30}}, {300, {-42, -42}}}},
        {303, {{100, {-29, -18}}, {200, {-35, -29}}, {300, {-51, -42}}}},
    };
    m_gridPictures = {{0, "road.png"},        {1, "gem1.png"},        {2, "gem2.png"},
                      {3, "gem3.png"},        {4, "gemx.png"},        {5, "gem5.png"},
                      {6, "prison.png"},      {7, "bank.png"},        {8, "hospital.png"},
                      {9, "card.png"},        {10, "event.png"},      {11, "vortex.png"},
                      {100, "seatx_1x1.png"}, {200, "seatx_2x2.png"}, {300, "seatx_3x3.png"}};
    // The other tables are assigned whole, but this list grows by push_back, so without the clear
    // a second init would list each map twice.
    m_maps.clear();
    for (int i = 1; i <= 4; ++i) {
        // For i = 1 this gives the id "map1", the icon "img/maps/map_ico/map1.png" and the title
        // stored under "map1_name".
        std::string id = "map" + std::to_string(i);
        m_maps.push_back({id, "img/maps/map_ico/" + id + ".png", nameText(id + "_name")});
    }
}

std::string CGameCfg::strValue(const cJSON* document, const std::string& key) {
    return json::textOr(document, key.c_str());
}

int CGameCfg::intValue(const cJSON* document, const std::string& key) {
    // The limits of int are passed on as 64-bit bounds, so the range is checked before the cast
    // narrows the value. 2147483648 is one too large and reads as 0.
    constexpr int64_t lo = std::numeric_limits<int>::min();
    constexpr int64_t hi = std::numeric_limits<int>::max();
    return static_cast<int>(
        json::asIntOrDigits(json::get(document, key.c_str()), lo, hi).value_or(0));
}

std::string CGameCfg::errValue(int code) const {
    return strValue(err(), std::to_string(code));
}

void CGameCfg::loadItemCfg(const Terminal::LoadItemConfig& cfg) {
    // Held across all four tables, so a reader waits until the whole message is merged. If the
    // store holds items 1 and 2 and the message brings 2 and 3, it ends up with 1, the new 2 and
    // 3. An empty offer or sign-in list in the message empties the stored one.
    std::lock_guard<std::mutex> lock(m_itemMutex);
    m_recharges.assign(cfg.recharges().begin(), cfg.recharges().end());
    for (const auto& item : cfg.items())
        m_items[static_cast<int>(item.id())] = item;
    for (const auto& hero : cfg.heros())
        m_heros[static_cast<int>(hero.id())] = hero;
    m_signins.assign(cfg.signins().begin(), cfg.signins().end());
}

bool CGameCfg::findItem(int id, ItemCfg* out) const {
    std::lock_guard<std::mutex> lock(m_itemMutex);
    auto it = m_items.find(id);
    if (it == m_items.end()) return false;
    // A null `out` turns the call into a plain test for the id. The record is copied while the
    // lock is held, because a later merge may overwrite it.
    if (out) *out = it->second;
    return true;
}

bool CGameCfg::findHero(int id, HeroCfg* out) const {
    std::lock_guard<std::mutex> lock(m_itemMutex);
    auto it = m_heros.find(id);
    if (it == m_heros.end()) return false;
    if (out) *out = it->second;
    return true;
}

std::map<int, CGameCfg::ItemCfg> CGameCfg::items() const {
    // The lock covers the copy, so the caller can walk the result at leisure; changes made to it
    // do not reach the store.
    std::lock_guard<std::mutex> lock(m_itemMutex);
    return m_items;
}

std::map<int, CGameCfg::HeroCfg> CGameCfg::heros() const {
    std::lock_guard<std::mutex> lock(m_itemMutex);
    return m_heros;
}

std::vector<CGameCfg::RechargeCfg> CGameCfg::recharges() const {
    std::lock_guard<std::mutex> lock(m_itemMutex);
    return m_recharges;
}

std::vector<int> CGameCfg::signins() const {
    std::lock_guard<std::mutex> lock(m_itemMutex);
    return m_signins;
}

CfgOffset& CGameCfg::domainOffset(int domainType, int houseSize) {
    // operator[] adds whatever is missing on either level. The reference points into the map
    // itself: writing through it changes the table, and it stays valid while other pairs are
    // added, until init or reset replaces the contents.
    return m_domainOffsets[domainType][houseSize];
}

bool CGameCfg::isContainSensitive(const std::string& text) const {
    return m_sensitiveIndex.contains(text);
}

void CGameCfg::setSensitiveWords(std::string words) {
    m_sensitiveWords = std::move(words);
    // The index copies the bytes it needs, but it must be rebuilt with each new list to match the
    // stored text. From "ab,cd,ef" only "cd" is indexed, as it alone has a comma on both sides.
    m_sensitiveIndex.build(m_sensitiveWords);
}

void CGameCfg::reset() {
    m_sys.reset();
    m_err.reset();
    m_tip.reset();
    m_name.reset();
    m_guide.reset();
    {
        // The lock is kept to the item tables, the only ones shared with the message thread.
        std::lock_guard<std::mutex> lock(m_itemMutex);
        m_items.clear();
        m_heros.clear();
        m_recharges.clear();
        m_signins.clear();
    }
    m_heroIds.clear();
    m_heroOffsets.clear();
    m_npcOffsets.clear();
    m_gridPictures.clear();
    m_maps.clear();
    m_domainOffsets.clear();
    m_houseImages.clear();
    clearAvatars();
    setSensitiveWords("");
}

engine::Texture* CGameCfg::avatar(unsigned roleId) const {
    auto it = m_avatars.find(roleId);
    return it == m_avatars.end() ? nullptr : it->second;
}

void CGameCfg::storeAvatar(unsigned roleId, engine::Texture* texture) {
    // Retain comes before the release of the old texture. When the same texture is stored again
    // its count goes up and then down; the other way round it could reach zero and be freed while
    // still wanted.
    if (texture) texture->retain();
    auto it = m_avatars.find(roleId);
    if (it != m_avatars.end()) {
        engine::Texture* old = it->second;
        if (texture)
            it->second = texture;
        else
            m_avatars.erase(it);
        // Released last, when the map no longer holds the old pointer.
        old->release();
    } else if (texture) {
        m_avatars.emplace(roleId, texture);
    }
}

void CGameCfg::clearAvatars() {
    std::map<unsigned, engine::Texture*> held;
    // The swap leaves the member map empty before the first release runs, so nothing can find a
    // texture that is already given up.
    held.swap(m_avatars);
    for (auto& entry : held)
        entry.second->release();
}

void CGameCfg::loadHouseImageData(const std::string& name) {
    if (m_houseImages.count(name)) return;
    m_houseImages.emplace(name, engine::Image::fromFile(kHouseImageDir + name));
}

const engine::Image* CGameCfg::houseImage(const std::string& name) const {
    auto it = m_houseImages.find(name);
    // The pointer leads into the cache entry and survives later loads, since map nodes do not
    // move; reset ends its life.
    return it == m_houseImages.end() ? nullptr : &it->second;
}

bool CGameCfg::loadGuideGameMap(Terminal::GameMap* map) const {
    map->Clear();
    auto text = engine::FileUtils::getInstance()->getDataFromFile(kGuideMapFile);
    if (!text) {
        engine::log("config: %s not found, no guide game", kGuideMapFile);
        return false;
    }
    if (!readGuideGameMap(*text, map)) {
        engine::log("config: %s does not parse, no guide game", kGuideMapFile);
        return false;
    }
    return true;
}

bool CGameCfg::readGuideGameMap(const std::string& text, Terminal::GameMap* map) {
    map->Clear();
    json::Ptr root = json::parse(text);
    // Text that parses but holds something other than an object, such as a bare list, fails here
    // too, with the map already cleared.
    if (!cJSON_IsObject(root.get())) return false;
    const cJSON* r = root.get();
    auto num = [](const cJSON* obj, const char* key) { return json::i32Or(obj, key, 0); };
    map->set_pic(json::textOr(r, "pic"));
    map->set_width(num(r, "width"));
    map->set_height(num(r, "height"));
    for (const cJSON* s : json::items(json::array(r, "streets"))) {
        auto* street = map->add_streets();
        // An entry that is not a number becomes 0 instead of being skipped, so later entries keep
        // their positions.
        for (const cJSON* v : json::items(json::array(s, "roadgrids")))
            street->add_rgrid_idxs(json::asI32(v).value_or(0));
        for (const cJSON* v : json::items(json::array(s, "houses")))
            street->add_hgrid_idxs(json::asI32(v).value_or(0));
    }
    for (const cJSON* g : json::items(json::array(r, "roadgrids"))) {
        auto* road = map->add_rgrids();
        road->set_north(num(g, "north"));
        road->set_south(num(g, "south"));
        road->set_west(num(g, "west"));
        road->set_east(num(g, "east"));
        road->set_id(num(g, "id"));
        road->set_x(num(g, "x"));
        road->set_y(num(g, "y"));
        road->set_house(num(g, "house"));
        road->set_street(num(g, "street"));
    }
    for (const cJSON* h : json::items(json::array(r, "houses"))) {
        auto* lot = map->add_hgrids();
        const int id = num(h, "id");
        lot->set_id(id);
        lot->set_x(num(h, "x"));
        lot->set_y(num(h, "y"));
        lot->set_dir(num(h, "dir"));
        lot->set_street(num(h, "street"));
        lot->set_valid(true);
        // The price follows from the id alone: 100 gives 200, 200 gives 400, and any other id, 300
        // or a missing one included, gives 600.
        lot->set_eprice(id == 100 ? 200 : id == 200 ? 400 : 600);
    }
    return true;
}
