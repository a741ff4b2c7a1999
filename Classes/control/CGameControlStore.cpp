// The store feature: the mall, recharge, the bag, equipment and heroes.
#include "control/CGameControl.h"

void CGameControl::addStoreHandlers(HandlerTable&) {
    // No store handler yet: the store feature adds its rows here.
}
