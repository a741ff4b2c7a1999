#pragma once

#include <string>

#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "lobby/PanelDlg.h"

// The settings dialog: the own role id (with the log-out button), the music, sound and
// vibration switches kept in the key/value store, and the version.
class SettingDlg : public PanelDlg {
  public:
    enum SETTING_BAR_T { kTop = 1, kMiddle = 2, kBottom = 3 };
    enum SHOW_TAIL_T { kNoTail = 1, kArrow = 2, kSwitch = 3, kLogout = 4 };
    static constexpr const char* kMusic = "MUSIC";
    static constexpr const char* kSound = "SOUND";
    static constexpr const char* kShake = "SHAKE";
    static constexpr const char* kLogoutName = "LOGOUT";
    static constexpr int kSwitchTag = 1;

    static SettingDlg* create();
    bool init();
    engine::ui::Button* createBar(int place, int tail, const std::string& label,
                                  const std::string& key);
    void onClickBar(engine::ui::Widget* bar);
    void onClickCheckBox(engine::ui::CheckBox* box);
    // Stores a switch; the music starts or stops at once.
    static void setMusicValue(const std::string& key, bool on);
    // A switch's stored value (on when never stored).
    static bool storedValue(const std::string& key);

    SettingDlg();
};
