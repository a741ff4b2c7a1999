#include "lobby/CDlgMgr.h"

#include "config/CGameCfg.h"
#include "engine/Log.h"
#include "lobby/TipDlg.h"

CDlgMgr* CDlgMgr::instance() {
    static CDlgMgr mgr;
    return &mgr;
}

bool CDlgMgr::check(UIMsgPtr& msg) {
    if (!msg) return false;
    const cJSON* cmd = cJSON_GetObjectItemCaseSensitive(msg.get(), "cmd");
    const cJSON* err = cJSON_GetObjectItemCaseSensitive(msg.get(), "err");
    if (!cJSON_IsNumber(cmd) || !cJSON_IsNumber(err)) {
        char* text = cJSON_PrintUnformatted(msg.get());
        engine::log("UI message without a numeric cmd and err, dropped: %s", text ? text : "?");
        cJSON_free(text);
        msg.reset();
        return true;
    }
    if (err->valueint != 0) {
        TipDlg::create(CGameCfg::instance()->errValue(err->valueint));
        msg.reset();
        return true;
    }
    return false;
}
