/*
 * Builds the settings list and applies what the player changes in it. createBar gives a bar and
 * its switch the same name, which is also the key in the key/value store, so the click handlers
 * work from the name alone. A tap on a switch or on its bar ends in onClickCheckBox, which swaps
 * the picture and stores the value through setMusicValue. Logging out takes another path: it
 * clears the login session, leaves the scene and posts a message for the launch step.
 */
#include "lobby/SettingDlg.h"

#include "app/AppDelegate.h"
#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "control/CPlatformBridge.h"
#include "engine/Director.h"
#include "engine/platform/KvStore.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"

using engine::Size;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::CheckBox;
using engine::ui::Text;
using engine::ui::Widget;

namespace {

const engine::Rgb kSkyBlue{135, 206, 235};

std::string nameText(const char* key) {
    return CGameCfg::instance()->nameText(key);
}

Widget* heading(const std::string& text) {
    Widget* row = Widget::create();
    Text* t = Text::create(text, 30);
    t->setColor(kSkyBlue);
    t->setAnchor(0, 0.5f);
    // The row is 8 higher than its text, so a text 36 high gives a row of 44 with 4 free above and
    // below.
    row->setContentSize(Size(680, t->contentSize().height + 8));
    t->setPosition(0, row->contentSize().height / 2);
    row->addChild(t, 0, "TEXT");
    return row;
}

// Passes one picture for the first three slots, so on and off are told apart by this call and not
// by the box's selected flag. Whoever changes the flag must call it too.
void setSwitchPictures(CheckBox* box, bool on) {
    const char* p = on ? "ui_setting_radio_on.png" : "ui_setting_radio_off.png";
    box->setPictures(p, p, p, "empty.png", "empty.png");
}

}  // namespace

SettingDlg::SettingDlg() = default;

SettingDlg* SettingDlg::create() {
    SettingDlg* dlg = engine::make<SettingDlg>();
    return dlg->init() ? dlg : nullptr;
}

bool SettingDlg::init() {
    if (!initFrame(0, true)) return false;
    engine::Sprite* bg = background();
    // The close button and the list are children of the background, so they move up with it.
    bg->setPosition(bg->position() + Vec2(0, 22));
    closeButton()->setPosition(bg->contentSize().width - 2, bg->contentSize().height - 2);
    const Size bs = bg->contentSize();

    engine::ui::ListView* list = engine::ui::ListView::create(Size(680, 400));
    list->setName("LIST");
    list->setDirection(engine::ui::ScrollView::Direction::Vertical);
    list->setAnchor(0, 1);
    // Anchored at its top-left corner: 680 wide from 350 left of the centre it ends 330 right of
    // it, and 400 high from 190 above it ends 210 below.
    list->setPosition(bs.width / 2 - 350, bs.height / 2 + 190);
    const uint32_t roleid = CGameControl::instance()->role().roleid();
    list->pushBack(heading(nameText("account")));
    // Every build can log out: own accounts return to the account panel, platform builds to
    // their sign-in button.
    list->pushBack(createBar(kTop, kLogout, "ID:  " + std::to_string(roleid), "ACCOUNT"));
    list->pushBack(heading(nameText("game_opt")));
    list->pushBack(createBar(kTop, kSwitch, nameText("music"), kMusic));
    list->pushBack(createBar(kMiddle, kSwitch, nameText("sound"), kSound));
    list->pushBack(createBar(kBottom, kSwitch, nameText("shake"), kShake));
    list->pushBack(heading(nameText("other")));
    Button* version = createBar(kTop, kNoTail, nameText("version"), "VERSION");
    // A plain line of text in the shape of a bar, so it takes no clicks.
    version->setEnabled(false);
    list->pushBack(version);
    bg->addChild(list, 1);
    return true;
}

// A place other than kMiddle or kBottom gets the top picture, and a tail other than the three
// tested below adds nothing. The caller has to put the returned bar into a list.
Button* SettingDlg::createBar(int place, int tail, const std::string& label,
                              const std::string& key) {
    const char* stem = place == kMiddle   ? "ui_setting_mid_bar"
                       : place == kBottom ? "ui_setting_bot_bar"
                                          : "ui_setting_top_bar";
    Button* bar = Button::create(std::string(stem) + ".png", std::string(stem) + "_on.png");
    bar->setName(key);
    bar->onClick([this](Widget* sender) { onClickBar(sender); });
    const Size s = bar->contentSize();
    Text* text = Text::create(label, 26);
    text->setName("LABEL");
    text->setColor(engine::Rgb::white());
    text->setAnchor(0, 0.5f);
    text->setPosition(16, s.height / 2);
    bar->addChild(text, 1);
    if (tail == kArrow) {
        engine::Sprite* arrow = engine::Sprite::fromFrame("ui_setting_arrow.png");
        arrow->setAnchor(1, 0.5f);
        arrow->setPosition(s.width, s.height / 2);
        bar->addChild(arrow, 1, "ARROW");
    } else if (tail == kSwitch) {
        CheckBox* box = CheckBox::create("", "", "", "", "");
        // Read from the store while building, so the picture and the flag start out in agreement.
        const bool on = storedValue(key);
        setSwitchPictures(box, on);
        box->setSelected(on);
        box->setName(key);
        // onClickBar finds the switch inside its bar by this tag.
        box->setTag(kSwitchTag);
        box->setAnchor(1, 0.5f);
        box->setPosition(s.width, s.height / 2);
        box->onChange([this](CheckBox* sender, bool) { onClickCheckBox(sender); });
        bar->addChild(box, 1);
    } else if (tail == kLogout) {
        Button* out = Button::create("ui_setting_logout.png");
        out->setName(kLogoutName);
        out->setAnchor(1, 0.5f);
        out->setPosition(s.width - 8, s.height / 2);
        // Shares the bars' handler, which tells this button by its name. The account bar around it
        // is named "ACCOUNT", which matches no case there, so a tap beside the button does
        // nothing.
        out->onClick([this](Widget* sender) { onClickBar(sender); });
        bar->addChild(out, 1);
    }
    return bar;
}

void SettingDlg::onClickCheckBox(CheckBox* box) {
    if (!box) return;
    setSwitchPictures(box, box->selected());
    setMusicValue(box->name(), box->selected());
}

// Tapping a switch's bar flips the box and then runs the box's own handler: a stored "off" becomes
// selected, gets the "on" picture and is stored as true. Names other than the three switches and
// the log-out button are ignored.
void SettingDlg::onClickBar(Widget* bar) {
    if (!bar) return;
    const std::string& key = bar->name();
    if (key == kMusic || key == kSound || key == kShake) {
        auto* box = dynamic_cast<CheckBox*>(bar->childByTag(kSwitchTag));
        if (!box) return;
        box->setSelected(!box->selected());
        onClickCheckBox(box);
        return;
    }
    if (key != kLogoutName) return;
    // Keeps a second tap from running the log-out again.
    bar->setEnabled(false);
    CPlatformBridge::cppSignOut();
    engine::KvStore::getInstance()->setString("TENCENT_LOGIN", "");
    CGameControl* control = CGameControl::instance();
    // A reconnection must not log the old account in again behind the login step.
    control->clearLoginSession();
    // Popping the scene may destroy this dialog and the bar, so the code after it uses the control
    // pointer fetched earlier and no members.
    engine::Director::getInstance()->popScene();
    control->pushUIMsg(kQidLaunch, CGameControl::createUIMsg(uicmd::kLogout, 0));
}

bool SettingDlg::storedValue(const std::string& key) {
    return engine::KvStore::getInstance()->getBool(key, true);
}

// The sound and vibration switches are just stored here; music is the one that also acts at once.
void SettingDlg::setMusicValue(const std::string& key, bool on) {
    engine::KvStore::getInstance()->setBool(key, on);
    if (key != kMusic) return;
    if (on)
        AppDelegate::playMusic();
    else
        AppDelegate::stopMusic();
}
