#pragma once

#include "control/CGameControl.h"

// The check every menu scene passes its UI messages through before its own dispatch. It keeps
// no state.
class CDlgMgr {
  public:
    static CDlgMgr* instance();

    // True when the message was consumed (and released): a failed response is shown as a tip
    // dialog with its error text, and a message without a whole-number "cmd" and "err" is
    // dropped; a room invitation opens its dialog on the running scene.
    // Anything else comes back untouched for the scene.
    bool check(CUIMsg& msg);

  private:
    CDlgMgr() = default;
};
