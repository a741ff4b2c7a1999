#pragma once

#include "lobby/CommonDlg.h"

namespace engine::ui {
class CheckBox;
class ListView;
class Widget;
}  // namespace engine::ui

// The mall: four tabs (heroes, dice, domains, others) over a list each. The lobby asks the
// server for the offer when it opens the dialog and calls loadItems when it arrives; each card
// buys with coins or tickets after a confirmation.
class MallDlg : public CommonDlg {
  public:
    static constexpr int kTabs = 4;
    static constexpr const char* kCoin = "COIN";
    static constexpr const char* kTicket = "TICKET";
    static constexpr const char* kPrice = "PRICE";
    static constexpr const char* kHeroDetail = "HERO_DETAIL";
    static constexpr const char* kDetailButton = "DETAIL";
    static constexpr const char* kNoPrice = "------";

    static MallDlg* create();

    bool init();
    // Selects the tab tagged 1-4 (any other tag is ignored).
    void onClickTab(engine::ui::CheckBox* tab);
    // Appends a card per entry of the control core's mall list to the list of its category.
    void loadItems();
    void onBuyItem(engine::ui::Widget* button);
    void onHeroDetail(engine::ui::Widget* button);

    engine::ui::CheckBox* tab(int n) const {
        return n >= 1 && n <= kTabs ? m_tabs[n - 1] : nullptr;
    }
    engine::ui::ListView* list(int n) const {
        return n >= 1 && n <= kTabs ? m_lists[n - 1] : nullptr;
    }
    // The list an item's card goes to: heroes 1, dice 2, domains 3, the rest 4.
    static int tabOf(int itemid);

    std::string describe() const override { return "MallDlg"; }

    MallDlg();

  private:
    engine::ui::Widget* heroCard(int itemid);
    engine::ui::Widget* itemCard(int itemid);
    void addBuyButtons(engine::ui::Widget* card, int itemid, int coins, int tickets);

    engine::ui::CheckBox* m_tabs[kTabs] = {};
    engine::ui::ListView* m_lists[kTabs] = {};
};
