#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/CSensitiveIndex.h"
#include "engine/Texture.h"
#include "engine/platform/Image.h"
#include "json/Json.h"
#include "terminal.pb.h"

// One playable map, in the page order of the create-room dialog.
struct GameMapCfg {
    std::string id;     // "map1" ... "map4"
    std::string icon;   // picture in the create-room dialog
    std::string title;  // display name from name.json
};

// A drawing offset in design points.
struct CfgOffset {
    float x = 0;
    float y = 0;
    bool operator==(const CfgOffset& o) const { return x == o.x && y == o.y; }
};

// The process-wide configuration store: the JSON resource documents and their lookups, the
// item tables the server sends, the fixed board tables and the word filter.
//
// The documents and fixed tables are written once on the main thread at start-up and only
// read afterwards. The item tables are merged on the message thread while scenes read them on
// the main thread, so they sit behind their own lock and are only ever copied out.
class CGameCfg {
  public:
    static CGameCfg* instance();

    using ItemCfg = Terminal::LoadItemConfig_ITEM;
    using HeroCfg = Terminal::LoadItemConfig_HERO;
    using RechargeCfg = Terminal::LoadItemConfig_RECHARGE;

    // Reads and parses sys.json, err.json, tip.json, name.json and guide.json (stopping at the
    // first that fails; those already parsed stay), then the word list. True only when all
    // five documents parsed.
    bool loadJsonCfg();
    // The resource reader: drops blank lines and '#' remark lines, joins the rest with no line
    // break and parses the result. Null when it does not parse.
    static json::Ptr parseJsonCfg(const std::string& text);
    // Fills the fixed tables and the map list (after a successful loadJsonCfg).
    void init();

    const cJSON* sys() const { return m_sys.get(); }
    const cJSON* err() const { return m_err.get(); }
    const cJSON* tip() const { return m_tip.get(); }
    const cJSON* name() const { return m_name.get(); }
    const cJSON* guide() const { return m_guide.get(); }

    // The string under `key`, or "" when absent or not a string.
    static std::string strValue(const cJSON* document, const std::string& key);
    // The decimal number under `key` (a string of an optional '-' and digits, or a whole JSON
    // number) when it fits an int, else 0.
    static int intValue(const cJSON* document, const std::string& key);
    std::string errValue(int code) const;
    std::string tipText(const std::string& key) const { return strValue(tip(), key); }
    std::string nameText(const std::string& key) const { return strValue(name(), key); }

    // Merges a received item configuration. Items and heroes replace earlier records by id;
    // recharge offers and sign-in values replace the earlier lists (each login resends them).
    void loadItemCfg(const Terminal::LoadItemConfig& cfg);
    // Lookups that never insert: false (and `out` untouched) for an unknown id.
    bool findItem(int id, ItemCfg* out) const;
    bool findHero(int id, HeroCfg* out) const;
    std::map<int, ItemCfg> items() const;
    std::map<int, HeroCfg> heros() const;
    std::vector<RechargeCfg> recharges() const;
    std::vector<int> signins() const;

    // Fixed tables (main thread).
    const std::vector<int>& heroIds() const { return m_heroIds; }
    const std::map<int, CfgOffset>& heroOffsets() const { return m_heroOffsets; }
    const std::map<int, CfgOffset>& npcOffsets() const { return m_npcOffsets; }
    const std::map<int, std::string>& gridPictures() const { return m_gridPictures; }
    const std::vector<GameMapCfg>& maps() const { return m_maps; }
    // The offset of a domain picture for a house size; a missing pair is added as (0, 0).
    CfgOffset& domainOffset(int domainType, int houseSize);

    // True when some run of the text's characters, punctuation removed, is a listed word.
    bool isContainSensitive(const std::string& text) const;
    const std::string& sensitiveWords() const { return m_sensitiveWords; }
    // Replaces the word list (start-up reads it from sensitive.word) and re-indexes it.
    void setSensitiveWords(std::string words);

    // Decodes "res/img/houses/" + name into the house picture cache unless it is there already;
    // a picture that cannot be decoded is stored as an empty image. Main thread.
    void loadHouseImageData(const std::string& name);
    // The cached house picture, or null when it was never loaded.
    const engine::Image* houseImage(const std::string& name) const;
    const std::map<std::string, engine::Image>& houseImages() const { return m_houseImages; }
    static constexpr const char* kHouseImageDir = "res/img/houses/";

    // Avatar pictures by role id, one reference held on each. Main thread only.
    engine::Texture* avatar(unsigned roleId) const;
    // Storing over an entry releases the texture it held; null removes the entry.
    void storeAvatar(unsigned roleId, engine::Texture* texture);
    void clearAvatars();
    std::size_t avatarCount() const { return m_avatars.size(); }

    // Fills `map` with the novice guide's board from "guidemap.json". An absent number reads as
    // 0 and an absent list as empty; a file that is missing or does not parse leaves the map
    // empty and gives false (logged): then there is no guide game.
    bool loadGuideGameMap(Terminal::GameMap* map) const;
    // The same from the file's text.
    static bool readGuideGameMap(const std::string& text, Terminal::GameMap* map);
    static constexpr const char* kGuideMapFile = "guidemap.json";

    // Empties every table; for tests that load the store more than once.
    void reset();

  private:
    CGameCfg() = default;
    ~CGameCfg();

    json::Ptr m_sys, m_err, m_tip, m_name, m_guide;

    mutable std::mutex m_itemMutex;  // guards the four item tables below; a leaf lock
    std::map<int, ItemCfg> m_items;
    std::map<int, HeroCfg> m_heros;
    std::vector<RechargeCfg> m_recharges;
    std::vector<int> m_signins;

    std::vector<int> m_heroIds;
    std::map<int, CfgOffset> m_heroOffsets;
    std::map<int, CfgOffset> m_npcOffsets;
    std::map<int, std::string> m_gridPictures;
    std::vector<GameMapCfg> m_maps;
    std::map<int, std::map<int, CfgOffset>> m_domainOffsets;

    std::map<std::string, engine::Image> m_houseImages;
    std::map<unsigned, engine::Texture*> m_avatars;

    std::string m_sensitiveWords;
    CSensitiveIndex m_sensitiveIndex;
};
