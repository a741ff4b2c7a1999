#pragma once

#include <cjson/cJSON.h>

#include <vector>

#include "engine/ui/Layout.h"

namespace engine::ui {
class Button;
class CheckBox;
class ListView;
class Text;
class Widget;
}  // namespace engine::ui

class PropCardPanel;

// The in-game card store: twelve cards the server picked (refreshed once a turn for free or for
// tickets or coins) and, on a second tab, the role's special cards. Buying costs gems; the
// server decides stock, prices and payment.
class CProCardStore : public engine::ui::Layout {
  public:
    static constexpr const char* kName = "PROP_CARD_STORE";
    static constexpr const char* kGrid = "GRID";
    static constexpr const char* kSpecial = "SPECIAL";
    static constexpr const char* kTicketButton = "BTN_TICKETS";
    static constexpr const char* kCoinButton = "BTN_COINS";
    static constexpr const char* kNormalTab = "TAB_NCARD";
    static constexpr const char* kSpecialTab = "TAB_PCARD";
    static constexpr const char* kClose = "BTN_CLOSE";
    static constexpr const char* kFlyingCard = "BUY_CARD";
    static constexpr int kSlots = 12;
    static constexpr int kSpecialSlots = 4;
    static constexpr int kFlyZ = 1008;
    static constexpr float kFlySeconds = 0.32f;

    static CProCardStore* create();

    void setRefreshCost(int tickets, int coins);
    void resetFreeRefresh() { m_freeRefreshDue = true; }
    bool freeRefreshDue() const { return m_freeRefreshDue; }
    void open(int unused = 0);
    void load(const cJSON* msg);
    void onRefresh(const cJSON* msg);
    // A refused refresh: the pressed button comes back so a paid refresh can be tried again.
    void onRefreshRefused();
    // button: the coin or ticket button, or null for the free refresh.
    void sendRefresh(engine::ui::Widget* button);
    void onClickTab(engine::ui::Widget* tab);
    void onBuyPropCard(engine::ui::Widget* button);
    void playBuySuccessEF(PropCardPanel* panel, int cardId, int index, bool special);
    void onClose();

    engine::ui::Widget* slot(int index) const;
    engine::ui::Widget* specialSlot(int index) const;
    engine::ui::Button* ticketButton() const { return m_ticketButton; }
    engine::ui::Button* coinButton() const { return m_coinButton; }
    engine::ui::CheckBox* normalTab() const { return m_normalTab; }
    engine::ui::CheckBox* specialTab() const { return m_specialTab; }
    engine::ui::Text* ticketsText() const { return m_ticketsOwned; }
    engine::ui::Text* coinsText() const { return m_coinsOwned; }
    bool specialShown() const;

    std::string describe() const override { return "CProCardStore"; }

    CProCardStore();

  private:
    bool init();
    // An owned amount in the right-hand column: its icon, then the number.
    engine::ui::Text* addOwned(const char* icon, float y, const char* name);
    engine::ui::Widget* makeSlot(int index);
    void fillSlot(engine::ui::Widget* slot, int cardId, int price);

    engine::ui::ListView* m_grid = nullptr;
    engine::ui::ListView* m_special = nullptr;
    engine::ui::Text* m_ticketsOwned = nullptr;
    engine::ui::Text* m_coinsOwned = nullptr;
    engine::ui::Button* m_ticketButton = nullptr;
    engine::ui::Button* m_coinButton = nullptr;
    std::vector<engine::ui::Widget*> m_slots;
    std::vector<engine::ui::Widget*> m_specialSlots;
    engine::ui::CheckBox* m_normalTab = nullptr;
    engine::ui::CheckBox* m_specialTab = nullptr;
    bool m_freeRefreshDue = false;
};
