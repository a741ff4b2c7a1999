#pragma once

#include <string>

#include "lobby/CommonDlg.h"

namespace engine::ui {
class ListView;
class Widget;
}  // namespace engine::ui

// The ticket offers of the server's configuration. Picking one starts a payment: on the
// Tencent channel through the host activity alone, on every other channel with a signed order
// to the game's payment endpoint whose answer the host activity then completes. The dialog
// changes no counter itself.
class RechargeDlg : public CommonDlg {
  public:
    static constexpr const char* kBuy = "BTN_BUY";
    static constexpr const char* kPrice = "PRICE";
    static constexpr const char* kTickets = "TICKETS";
    static constexpr int kTencentChannel = 102;

    static RechargeDlg* create();

    bool init();
    void loadItems();
    void onBuyItem(engine::ui::Widget* button);

    engine::ui::ListView* offerList() const { return m_list; }
    // "<mark><price / 100 with two decimals>"; the mark is shown as it is.
    static std::string priceText(const std::string& mark, int hundredths);
    // {"saveValue":"<tickets>","area":"<area>"}
    static std::string tencentPayText(int tickets, int area);

    std::string describe() const override { return "RechargeDlg"; }

    RechargeDlg();

  private:
    engine::ui::ListView* m_list = nullptr;
};
