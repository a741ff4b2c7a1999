#pragma once

#include <vector>

namespace rules {

// Rule constants; every value can be overridden from the server's config file.
struct RuleConfig {
    int startCash = 20000;  // times (100 + the role's cash bonus %) / 100
    int startGems = 10;
    int turnFrames = 1440;  // the client's turn clock, 60 frames a second
    int timeLimitSecs = 600;
    int roundCap = 60;  // unlimited games end after this round
    int prisonRounds = 2;
    int bankPct = 5;
    int bankMin = 500;
    int hospitalCost = 500;
    int npcChancePct = 30;  // a road NPC appears at a round wrap
    int npcLifeRounds = 5;
    int blockLifeRounds = 10;  // roadblock and dog from cards
    int attachRounds = 3;
    int dogRounds = 1;
    int robberPct = 10;
    int thiefGems = 2;
    int chestGems = 3;
    int godCashPct = 10;  // poverty and wealth gods
    int newsGain = 1000;
    int newsLoss = 800;
    int newsPricePct = 10;
    int newsSleepRounds = 1;
    int newsBlessRounds = 2;
    int newsArrestRounds = 2;
    int maxLevel = 5;
    int magicCooldown = 5;
    int winExp = 100;
    int winCoins = 200;
    int loseExp = 30;
    int loseCoins = 50;
    int wealthDiv = 10;
    int winRank = 20;
    int loseRank = 10;
    int refreshTicket = 2;
    int refreshCoin = 100;
    int storeSlots = 12;
    // Store price in gems of cards 1-35 (index = card id); missing ones cost 1 + id % 8.
    std::vector<int> cardPrices;
    int cardPrice(int card) const {
        if (card >= 0 && card < static_cast<int>(cardPrices.size()) && cardPrices[card] > 0)
            return cardPrices[card];
        return 1 + card % 8;
    }
    int stealPct = 10;   // card 11
    int bankTaxPct = 5;  // card 22
    int cardStateRounds = 2;
    int tiedRounds = 3;
    int closedRounds = 3;
    int cardCash = 2000;   // card 28
    int cardGems = 3;      // card 27
    int magicCash = 1000;  // 10101
    int magicGems = 2;     // 10102
    int magicRounds = 3;   // shield and double price
};

}  // namespace rules
