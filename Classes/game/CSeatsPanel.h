#pragma once

#include <string>

#include "engine/Layer.h"

namespace engine {
class Touch;
namespace ui {
class ListView;
}
}  // namespace engine

class CSeatNode;

// Every seat's hero icon, nickname and coins in a row at the top-right corner, and the local
// player's own panel (coins and gems) at the bottom-left corner. A game of two uses seats 0
// and 2; a game of four 0 to 3.
class CSeatsPanel : public engine::Layer {
  public:
    static constexpr const char* kSeatList = "SEAT_LIST";
    static constexpr const char* kOwnPanel = "MYSEAT";
    static constexpr float kItemGap = 10;

    static CSeatsPanel* create(int seats, int mySeat);

    // Each is skipped (logged) for a seat the panel does not have.
    void setSeatAvatar(int seat, int heroId, int sex);
    void setSeatNickname(int seat, const std::string& nickname);
    void setSeatCoins(int seat, int coins);
    void setSeatGems(int seat, int gems);
    int getSeatGems() const;
    void setSeatGameOver(int seat);
    // The item of `seat` blinks, every other one stops.
    void tipSeatTurn(int seat);
    int pointOutSeat(const engine::Touch* touch);
    void hideSelectedSeat();

    // The seat item, null for a seat the panel does not have.
    CSeatNode* seatItem(int seat) const;
    CSeatNode* ownPanel() const { return m_own; }
    engine::ui::ListView* seatList() const { return m_list; }
    int mySeat() const { return m_mySeat; }

    std::string describe() const override { return "CSeatsPanel"; }

    CSeatsPanel();

  private:
    bool init(int seats, int mySeat);
    CSeatNode* checkedItem(int seat, const char* what) const;

    engine::ui::ListView* m_list = nullptr;
    CSeatNode* m_own = nullptr;
    int m_mySeat = -1;
};
