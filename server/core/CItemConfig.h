#pragma once

#include <string>
#include <vector>

namespace tolvsrv {

struct MagicDef {
    int id = 0;
    std::string name;
    std::string desc;
};

struct HeroDef {
    int id = 0;
    std::string name;
    std::string desc;
    int luckv = 0;
    int cashpct = 0;
    std::vector<MagicDef> magics;
    std::vector<int> cards;
};

struct ItemDef {
    int id = 0;
    std::string name;
    std::string desc;
    int luckv = 0;
    int cashpct = 0;
    std::vector<int> cards;
};

// One offer of the mall: a coin price of 0 is not for coins, a ticket price of 0 not for
// tickets.
struct MallDef {
    int itemid = 0;
    int coins = 0;
    int tickets = 0;
};

// The heroes, items and card prices the server hands to every client after login and uses
// to set up each seat of a game.
class CItemConfig {
  public:
    bool loadJson(const std::string& text, std::string& error);
    bool loadFile(const std::string& path, std::string& error);

    const std::vector<HeroDef>& heros() const { return m_heros; }
    const std::vector<ItemDef>& items() const { return m_items; }
    const HeroDef* hero(int id) const;
    const ItemDef* item(int id) const;
    // The mall's offer in its order; every id has a hero or item record.
    const std::vector<MallDef>& mall() const { return m_mall; }
    const MallDef* mallItem(int itemid) const;
    // Gem price of prop card `card` in the store (1 when not configured).
    int cardPrice(int card) const;

  private:
    std::vector<HeroDef> m_heros;
    std::vector<ItemDef> m_items;
    std::vector<int> m_cardPrices;
    std::vector<MallDef> m_mall;
};

}  // namespace tolvsrv
