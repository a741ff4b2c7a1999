// The rank feature: the rank boards and today's richest role.
#include "control/CGameControl.h"
#include "control/ParseBody.h"

void CGameControl::addRankHandlers(HandlerTable& table) {
    table.insert(table.end(),
                 {
                     {cmd::kListRankBoard, &CGameControl::onListRankBoard, "onListRankBoard"},
                     {cmd::kTodayRichest, &CGameControl::onTodayRichest, "onTodayRichest"},
                 });
}

void CGameControl::sendListRankBoard() {
    sendAsk(gateConn(), cmd::kListRankBoard, nullptr, true);
}

void CGameControl::onListRankBoard(const cmsg& msg) {
    Terminal::ListRandBoard board;
    if (!parseBody(msg, board)) return;
    setRankBoard(board);
    // A board that arrives elsewhere is kept and shows the next time the board slides in.
    pushToCurrentScene(createUIMsg(msg.cmd, msg.err), {kQidWorld});
}

void CGameControl::onTodayRichest(const cmsg& msg) {
    Terminal::UpdateTodayRichest rich;
    if (!parseBody(msg, rich)) return;
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    ui.setInt("roleid", rich.roleid());
    ui.setText("nickname", rich.nickname());
    ui.setText("avatar", rich.avatar());
    pushUIMsg(kQidWorld, std::move(ui));
}
