// The board-game feature: the game connection's asks and the handlers of the board's commands.
#include <memory>
#include <utility>

#include "ErrCode.h"
#include "control/CGameControl.h"
#include "control/CModelLock.h"
#include "control/ParseBody.h"
#include "engine/Log.h"
#include "net/CClient.h"

namespace {
// The card store's refresh prices in the guide game.
constexpr int kGuideRefreshTicket = 2;
constexpr int kGuideRefreshCoin = 100;
}  // namespace

void CGameControl::addGameHandlers(HandlerTable& table) {
    table.insert(table.end(),
                 {
                     {cmd::kEnterGame, &CGameControl::onEnterGameRes, "onEnterGameRes"},
                 });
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

// ---- the board ----

void CGameControl::onEnterGameRes(const cmsg& msg) {
    Terminal::EnterGame res;
    if (!parseBody(msg, res)) return;
    if (msg.err != err::kOk) {
        engine::log("EnterGame err %u, nothing posted", msg.err);
        return;
    }
    setPendingGameMap(res.gamemap());
    pushUIMsg(kQidRoom, createUIMsg(msg.cmd, msg.err));
    CUIMsg start = createUIMsg(uicmd::kGameEntered, err::kOk);
    start.setInt("gamemode", m_room.gamemode());
    start.setInt("refresh_ticket", res.refresh_ticket());
    start.setInt("refresh_coin", res.refresh_coin());
    pushUIMsg(kQidGame, std::move(start));
}

void CGameControl::setPendingGameMap(const Terminal::GameMap& map) {
    // Built (and its faults logged) before the lock: the model lock is a leaf.
    CGameMap board = CGameMap::fromProto(map);
    CModelLock lock;
    m_pendingBoard = std::move(board);
}

bool CGameControl::hasPendingGameMap() const {
    CModelLock lock;
    return m_pendingBoard.has_value();
}

bool CGameControl::takePendingGameMap() {
    std::optional<CGameMap> board;
    {
        CModelLock lock;
        board.swap(m_pendingBoard);
    }
    if (!board) return false;
    m_board = std::move(*board);
    return true;
}

bool CGameControl::pushGuideEnterGame() {
    Terminal::EnterGame enter;
    if (!CGameCfg::instance()->loadGuideGameMap(enter.mutable_gamemap()) ||
        enter.gamemap().rgrids_size() == 0) {
        engine::log("guide: the guide map has no road, the guide game does not start");
        m_role.setGuiding(0);
        return false;
    }
    enter.set_refresh_ticket(kGuideRefreshTicket);
    enter.set_refresh_coin(kGuideRefreshCoin);
    auto msg = std::make_unique<cmsg>();
    msg->cmd = cmd::kEnterGame;
    msg->err = err::kOk;
    msg->data = enter.SerializeAsString();
    m_client.pushMsg(std::move(msg));
    return true;
}

void CGameControl::setGameMap(const Terminal::GameMap& map) {
    m_board = CGameMap::fromProto(map);
}
