// The board-game feature: the game connection's asks and the handlers of the board's commands.
#include "control/CGameControl.h"
#include "control/CModelLock.h"

void CGameControl::addGameHandlers(HandlerTable&) {
    // No board handler yet: the game feature adds its rows here.
}

void CGameControl::sendPlayerConnectAsk(bool lock) {
    Terminal::PlayerConnectAsk ask;
    int game;
    ask.set_roomid(m_room.roomid());
    {
        CModelLock guard;
        ask.set_session(m_gameSession);
        game = m_gameConn;
    }
    sendAsk(game, cmd::kPlayerConnect, &ask, lock);
}
