// The store feature: the mall, recharge, the bag, equipment and heroes.
#include "control/CGameControl.h"

void CGameControl::addStoreHandlers(HandlerTable&) {
    // No store handler yet: the store feature adds its rows here.
}

// ---- asks ----

void CGameControl::sendUseItemAsk(int itemid, const std::string& param) {
    Terminal::UseItemAsk ask;
    ask.set_itemid(itemid);
    ask.set_param(param);
    sendAsk(gateConn(), cmd::kUseItem, &ask, true);
}
