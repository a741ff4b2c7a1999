#pragma once

#include "lobby/CommonDlg.h"

// The activity page: two cards, the first leading to the recharge dialog and the second to the
// rank board. Built on the lobby's dialog frame.
class ActivityDlg : public CommonDlg {
  public:
    static constexpr const char* kGoRecharge = "BTN_GO_RECHARGE";
    static constexpr const char* kGoRank = "BTN_GO_RANK";

    static ActivityDlg* create();
    bool init();
    void loadItems();
    void onGoRecharge();
    void onGoRank();

    ActivityDlg();
};
