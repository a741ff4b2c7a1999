#include "lobby/CDlgMgr.h"

#include <optional>

#include "config/CGameCfg.h"
#include "engine/Log.h"
#include "lobby/TipDlg.h"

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
    return false;
}
