/*
 * Sorts a UI message before the calling scene sees it, replacing the caller's copy with an empty
 * one whenever it is consumed. The tests run in order, so an invitation with a nonzero err shows
 * the tip and never its own dialog.
 */
#include "lobby/CDlgMgr.h"

#include <optional>

#include "Cmd.h"
#include "config/CGameCfg.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "lobby/TipDlg.h"
#include "room/RecvInvite.h"

CDlgMgr* CDlgMgr::instance() {
    static CDlgMgr mgr;
    return &mgr;
}

bool CDlgMgr::check(CUIMsg& msg) {
    if (!msg) return false;
    const std::optional<int> err = msg.err();
    if (!msg.cmd() || !err) {
        engine::log("UI message without a numeric cmd and err, dropped: %s", msg.print().c_str());
        msg = CUIMsg();
        return true;
    }
    if (*err != 0) {
        TipDlg::create(CGameCfg::instance()->errValue(*err));
        msg = CUIMsg();
        return true;
    }
    if (*msg.cmd() == cmd::kRoomInvite) {
        // Several invitations stack under the one name.
        engine::Scene* scene = engine::Director::getInstance()->runningScene();
        // With no running scene no dialog is made, yet the invitation still counts as consumed.
        if (RecvInvite* dlg = scene ? RecvInvite::create(msg) : nullptr)
            scene->addChild(dlg, RecvInvite::kZOrder, RecvInvite::kName);
        msg = CUIMsg();
        return true;
    }
    return false;
}
