// The social feature: friends and their applications, chat and horn, mail, ranks and today's
// richest.
#include "control/CGameControl.h"

#include "ErrCode.h"
#include "control/ParseBody.h"

void CGameControl::addSocialHandlers(HandlerTable& table) {
    table.insert(table.end(),
                 {
                     {cmd::kBroadcastChat, &CGameControl::onBroadcastChat, "onBroadcastChat"},
                 });
}

// ---- chat and horn ----

void CGameControl::sendWorldChat(const std::string& content) {
    Terminal::WorldChat ask;
    ask.set_content(content);
    sendAsk(gateConn(), cmd::kWorldChat, &ask, true);
}

void CGameControl::onBroadcastChat(const cmsg& msg) {
    Terminal::BroadcaseWorldChat res;
    if (!parseBody(msg, res)) return;
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    // A refused line comes back to its sender alone, with the reason and nothing to show.
    if (msg.err == err::kOk) {
        ui.setInt("roleid", res.roleid());
        ui.setText("nickname", res.nickname());
        ui.setInt("sex", res.sex());
        ui.setText("content", res.content());
        ui.setInt("ishorn", res.ishorn() ? 1 : 0);
    }
    pushUIMsg(kQidWorld, std::move(ui));
    if (msg.err == err::kOk && res.ishorn())
        pushHornMsg(res.roleid(), res.sex(), res.nickname(), res.content());
}
