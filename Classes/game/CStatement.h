#pragma once

#include <functional>

#include "engine/ui/ListView.h"
#include "json/Json.h"

class CHero;

// The statement at the end of a game: one column per node of the game-over record, in the
// server's order (winners first), each with the seat's experience, coins and wealth bars, a rank
// mark and the seat's hero standing on top.
class CStatement : public engine::ui::ListView {
  public:
    static constexpr const char* kName = "STATEMENT";
    static constexpr const char* kValue = "VALUE";
    static constexpr const char* kExpBar = "EXP_BAR";
    static constexpr const char* kCoinBar = "COIN_BAR";
    static constexpr const char* kWealthBar = "WEALTH_BAR";
    static constexpr const char* kRank = "RANK";
    static constexpr const char* kHero = "HERO";
    static constexpr float kGap = 16;
    static constexpr int kValueSize = 32;

    using HeroOf = std::function<CHero*(int seat)>;

    // `nodes` is the record's list; a node whose seat has no hero (heroOf gives null) gets a
    // column without a figure.
    static CStatement* create(const cJSON* nodes, const HeroOf& heroOf);

    std::string describe() const override { return "CStatement"; }

    CStatement();

  private:
    bool init(const cJSON* nodes, const HeroOf& heroOf);
    engine::ui::Layout* column(const cJSON* node, bool firstRank, CHero* hero) const;
};
