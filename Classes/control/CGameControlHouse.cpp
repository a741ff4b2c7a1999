// Houses: the build dialog's choice, on the game link.
#include "control/CGameControl.h"
#include "control/CModelLock.h"
#include "engine/Log.h"

void CGameControl::sendBuildHouseAsk(int option) {
    if (m_role.guiding() != 0) {
        // The novice guide scripts its own build; nothing goes to a server.
        engine::log("BuildHouseAsk: the novice guide is running, nothing sent");
        if (m_role.guiding() == 3) pushGuideScript(GuideScript::kBuild);
        return;
    }
    Terminal::BuildHouseAsk ask;
    ask.set_idx(option);
    int game;
    {
        CModelLock guard;
        game = m_gameConn;
    }
    sendAsk(game, cmd::kBuildHouse, &ask, true);
}
