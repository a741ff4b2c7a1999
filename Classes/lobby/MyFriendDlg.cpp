/*
 * Builds the three pages of the friend dialog once, then refills them from copies of the own
 * role's data when a tab is opened or a reload is asked for. Rows and application buttons carry a
 * role id in their tag, and the handlers read it back from the widget, so no index into the model
 * is kept. The selected friend row decides where a chat line goes, whose conversation is drawn and
 * whom the delete question names. Requests to the server go out through CGameControl.
 */
#include "lobby/MyFriendDlg.h"

#include <utility>
#include <vector>

#include "config/CGameCfg.h"
#include "config/TextFormat.h"
#include "control/CGameControl.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/DigitText.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextField.h"
#include "game/CMyAnimation.h"
#include "lobby/TipDlg.h"
#include "lobby/World.h"

using engine::Node;
using engine::Size;
using engine::Sprite;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::CheckBox;
using engine::ui::DigitText;
using engine::ui::ListView;
using engine::ui::Text;
using engine::ui::TextField;
using engine::ui::Widget;

namespace {

// The three arrays are parallel: index 0 is the friend page, 1 the applications, 2 the search. A
// new order has to be made in all three and in the initPage calls of init.
constexpr const char* kTabNames[3] = {MyFriendDlg::kTabFriend, MyFriendDlg::kTabApplication,
                                      MyFriendDlg::kTabSearch};
constexpr const char* kTabStems[3] = {"ui_friend_head_myfriends", "ui_friend_head_aplication",
                                      "ui_friend_head_search"};
constexpr const char* kPageNames[3] = {MyFriendDlg::kPageFriend, MyFriendDlg::kPageApplication,
                                       MyFriendDlg::kPageSearch};
// Outside 0-9, so that the tag of the delete key cannot be taken for a digit.
constexpr int kDeleteTag = -1;
// Shared height of the buttons and the input field under the conversation, which keeps them in one
// line.
constexpr float kChatY = -256;

std::string tip(const std::string& key) {
    return CGameCfg::instance()->tipText(key);
}

// Anchored at the middle of its left edge: the position given later is where the text starts, and
// a longer text grows to the right.
Text* makeText(const std::string& text, int size, const engine::Rgb& color, const char* name) {
    Text* t = Text::create(text, size);
    t->setName(name);
    t->setColor(color);
    t->setAnchor(0, 0.5f);
    return t;
}

// Any value other than 1 gets the girl's picture.
Sprite* sexPicture(int sex) {
    return Sprite::fromFrame(sex == 1 ? "ui_main_boy.png" : "ui_main_girl.png");
}

// Undoes tagOfRole. An id past 2147483647 is held as a negative tag, for example 4294967295 as -1,
// and the cast back gives the same id again.
uint32_t roleOfTag(const Node* n) {
    return static_cast<uint32_t>(n->tag());
}

int tagOfRole(uint32_t roleid) {
    return static_cast<int>(roleid);
}

}  // namespace

MyFriendDlg::MyFriendDlg() = default;

// Null when init fails, so callers have to check the result.
MyFriendDlg* MyFriendDlg::create() {
    MyFriendDlg* dlg = engine::make<MyFriendDlg>();
    return dlg->init() ? dlg : nullptr;
}

bool MyFriendDlg::init() {
    if (!initFrame()) return false;
    addChild(Sprite::fromFrame("ui_friend_page_frame.png"), 0, "PAGE_FRAME");

    ListView* tabs = ListView::create(Size(900, 100));
    tabs->setName("TABS");
    tabs->setDirection(engine::ui::ScrollView::Direction::Horizontal);
    tabs->setClip(false);
    tabs->setAnchor(0.5f, 0);
    tabs->setPosition(0, 140);
    for (int i = 0; i < 3; ++i) {
        const std::string stem = kTabStems[i];
        // The selected picture is the cross, so a selected (and disabled) tab still shows it.
        CheckBox* t = CheckBox::create(stem + "_dis.png", "", stem + "_en.png", "empty.png", "");
        t->setName(kTabNames[i]);
        // The new check state is ignored: onClickTab sets all three boxes from the sender alone.
        t->onChange([this](CheckBox* sender, bool) { onClickTab(sender); });
        tabs->pushBack(t);
        m_tabs[i] = t;
    }
    addChild(tabs, 2);

    for (int i = 0; i < 3; ++i) {
        Node* page = Node::create();
        page->setVisible(false);
        addChild(page, 1, kPageNames[i]);
        m_pages[i] = page;
    }
    initPageFriend(m_pages[0]);
    initPageApplication(m_pages[1]);
    initPageSearch(m_pages[2]);
    // Has to come after the pages are built: it touches every entry of m_pages, and the friend
    // page's load uses both lists and the send and delete buttons.
    onClickTab(m_tabs[0]);
    return true;
}

void MyFriendDlg::initPageFriend(Node* page) {
    m_friendList = ListView::create(Size(408, 432));
    m_friendList->setName("FRIEND_LIST");
    m_friendList->setDirection(engine::ui::ScrollView::Direction::Vertical);
    m_friendList->setMargin(6);
    m_friendList->setAnchor(0, 1);
    m_friendList->setPosition(-514, 146);
    page->addChild(m_friendList, 1);

    Sprite* chatBg = Sprite::fromFrame("ui_friend_chat_bg.png");
    chatBg->setAnchor(0, 1);
    chatBg->setPosition(-104, 150);
    page->addChild(chatBg, 0, "CHAT_BG");
    m_chatList = ListView::create(Size(572, 366));
    m_chatList->setName("CHAT_LIST");
    m_chatList->setDirection(engine::ui::ScrollView::Direction::Vertical);
    m_chatList->setMargin(16);
    m_chatList->setAnchor(0, 1);
    m_chatList->setPosition(-100, 146);
    page->addChild(m_chatList, 1);

    m_info = Button::create("ui_friend_btn_info.png");
    m_info->setName("BTN_INFO");
    m_info->setPosition(-74, kChatY);
    m_info->onClick([this](Widget*) { onShowFriend(); });
    page->addChild(m_info, 1);

    m_delete = Button::create("ui_friend_btn_del.png");
    m_delete->setName("BTN_DEL");
    m_delete->setPosition(-12, kChatY);
    m_delete->onClick([this](Widget*) { onDeleteFriend(); });
    page->addChild(m_delete, 1);

    Sprite* input = Sprite::fromFrame("ui_friend_chat_input.png");
    input->setAnchor(0, 0.5f);
    input->setPosition(26, kChatY);
    page->addChild(input, 0, "CHAT_INPUT_BG");
    m_field = TextField::create(std::string(21, '-'), 36);
    m_field->setName("CHAT_INPUT");
    m_field->setColor(engine::Rgb::green());
    m_field->setBox(Size(340, 36));
    m_field->setAnchor(0, 0.5f);
    m_field->setPosition(36, kChatY);
    page->addChild(m_field, 1);

    m_send = Button::create("ui_friend_btn_send.png", "ui_friend_btn_send_s.png");
    m_send->setName("BTN_SEND");
    m_send->setPosition(442, kChatY);
    m_send->onClick([this](Widget*) { onSendChat(); });
    page->addChild(m_send, 1);

    // No row exists yet, so there is nobody to write to or delete. loadFriendItems and
    // onClickFriendItem enable both buttons once a friend is selected.
    m_send->setEnabled(false);
    m_delete->setEnabled(false);
}

void MyFriendDlg::initPageSearch(Node* page) {
    Sprite* box = Sprite::fromFrame("ui_friend_input_num.png");
    box->setPosition(-153, 40);
    page->addChild(box, 0, "NUM_BOX");
    m_digits = DigitText::create("", "Common/lev_num.png", 15, 24, '0');
    m_digits->setName("DIGITS");
    // Inside the box, from its left edge.
    m_digits->setAnchor(0, 0.5f);
    // The box is centred at -153, so half its width leads to its left edge and 13 more is the
    // inner gap. A box 300 wide gives -153 - 150 + 13 = -290.
    m_digits->setPosition(-153 - box->contentSize().width / 2 + 13, 40);
    page->addChild(m_digits, 1);

    m_search = Button::create("ui_friend_btn_search.png");
    m_search->setName("BTN_SEARCH");
    m_search->setPosition(153, 40);
    m_search->onClick([this](Widget*) { onSearch(); });
    page->addChild(m_search, 1);

    m_keypad = ListView::create(Size(306, 276));
    m_keypad->setName("KEYPAD");
    m_keypad->setDirection(engine::ui::ScrollView::Direction::Vertical);
    m_keypad->setClip(false);
    m_keypad->setAnchor(0.5f, 1);
    m_keypad->setPosition(-153, 0);
    const std::vector<std::vector<int>> rows = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, kDeleteTag}};
    for (const auto& keys : rows) {
        ListView* row = ListView::create(Size(306, 69));
        row->setDirection(engine::ui::ScrollView::Direction::Horizontal);
        row->setClip(false);
        for (int key : keys) {
            // Key 7 gives "ui_friend_btn_num7.png" and, with "_p", its second picture; the delete
            // key's stem ends in "numd".
            const std::string stem = key == kDeleteTag ? "ui_friend_btn_numd"
                                                       : "ui_friend_btn_num" + std::to_string(key);
            Button* b = Button::create(stem + ".png", stem + "_p.png");
            b->setName(key == kDeleteTag ? "NUM_DEL" : "NUM_" + std::to_string(key));
            // The tag is the key's value, which onPressNum reads back; the name only serves to
            // find the button.
            b->setTag(key);
            b->onClick([this](Widget* sender) { onPressNum(sender); });
            row->pushBack(b);
        }
        m_keypad->pushBack(row);
    }
    page->addChild(m_keypad, 1);
}

void MyFriendDlg::initPageApplication(Node* page) {
    m_applicationList = ListView::create(Size(1024, 436));
    m_applicationList->setName("APPLY_LIST");
    m_applicationList->setDirection(engine::ui::ScrollView::Direction::Vertical);
    m_applicationList->setMargin(6);
    m_applicationList->setAnchor(0, 1);
    m_applicationList->setPosition(-512, 148);
    page->addChild(m_applicationList, 1);
}

// Null for an unknown name, and also before init has filled the array.
CheckBox* MyFriendDlg::tab(const char* name) const {
    for (CheckBox* t : m_tabs)
        if (t && t->name() == name) return t;
    return nullptr;
}

// ---- tabs ----

void MyFriendDlg::onClickTab(Widget* sender) {
    // Stays -1 when the sender is none of the tabs; then no page is shown and nothing is loaded.
    int shown = -1;
    for (int i = 0; i < 3; ++i) {
        const bool on = m_tabs[i] == sender;
        m_tabs[i]->setSelected(on);
        // The open tab is disabled, so a second click can neither unselect it nor load its page
        // again.
        m_tabs[i]->setEnabled(!on);
        m_pages[i]->setVisible(false);
        if (on) shown = i;
    }
    if (shown < 0) return;
    m_pages[shown]->setVisible(true);
    // Only these two pages are filled from the model on opening. The search page keeps the digits
    // typed so far.
    if (m_pages[shown]->name() == kPageFriend) loadFriendItems();
    if (m_pages[shown]->name() == kPageApplication) {
        // The server learns the applications were seen: they are not pushed again at login.
        CGameControl::instance()->sendReadFriendApplys();
        loadApplications();
    }
}

// ---- friend page ----

void MyFriendDlg::loadFriendItems() {
    CRole& role = CGameControl::instance()->role();
    role.updateFriendList();
    // A copy under the friend lock: the message thread may change the list meanwhile.
    const std::vector<Friend> friends = role.friends();
    // The role remembers the chat friend, not the dialog, so the selection can be restored after
    // the rows have been thrown away and built anew.
    const uint32_t chatFriend = role.chatFriend();
    m_friendList->removeAll();
    bool selected = false;
    for (const Friend& f : friends) {
        if (f.offered) continue;  // only for the room's invite list
        CheckBox* row = CheckBox::create(f.online ? "ui_friend_item.png" : "ui_friend_item_off.png",
                                         "", "ui_friend_item_on.png", "empty.png", "");
        row->setSwallow(false);
        row->setTag(tagOfRole(f.roleid));
        // onDeleteFriend takes the nickname for its question from this name.
        row->setName(f.nickname);
        const float midY = row->contentSize().height / 2;
        Sprite* sex = sexPicture(f.sex);
        // 0.8 of the row's height, whatever size the picture was drawn at.
        const float side = sex->contentSize().height;
        // A picture 100 high in a row 80 high gets 0.8 * 80 / 100 = 0.64 and is drawn 64 high. A
        // height of 0 would divide by zero, hence the plain 0.8.
        sex->setScale(side > 0 ? 0.8f * row->contentSize().height / side : 0.8f);
        sex->setPosition(48, midY);
        row->addChild(sex, 1, "SEX");
        Text* nick = makeText(f.nickname, 28, engine::Rgb::white(), "NICKNAME");
        nick->setPosition(80, 36);
        row->addChild(nick, 2);
        row->onChange([this](CheckBox* sender, bool) { onClickFriendItem(sender); });
        m_friendList->pushBack(row);
        // 0 stands for no chat friend, so it must not match a row.
        if (f.roleid == chatFriend && chatFriend != 0) {
            row->setSelected(true);
            row->setEnabled(false);
            selected = true;
        }
    }
    // Still false when no friend was chosen or the chosen one is not among the rows; both buttons
    // then stay off and the conversation is emptied.
    m_send->setEnabled(selected);
    m_delete->setEnabled(selected);
    if (selected) {
        // Works only now that the rows are in the list, because updateChatMsg compares the id with
        // the selected row's.
        updateChatMsg(chatFriend);
    } else {
        m_chatList->removeAll();
    }
}

// The first selected row; items that are not check boxes are passed over.
Widget* MyFriendDlg::selectedRow() const {
    for (Widget* w : m_friendList->items()) {
        auto* row = dynamic_cast<CheckBox*>(w);
        if (row && row->selected()) return row;
    }
    return nullptr;
}

uint32_t MyFriendDlg::selectedFriend() const {
    Widget* row = selectedRow();
    return row ? roleOfTag(row) : 0;
}

// Makes the rows behave like radio buttons: the clicked one is selected and disabled, the others
// are released.
void MyFriendDlg::onClickFriendItem(Widget* sender) {
    if (!sender) return;
    for (Widget* w : m_friendList->items()) {
        auto* row = dynamic_cast<CheckBox*>(w);
        if (!row) continue;
        const bool on = row == sender;
        row->setSelected(on);
        row->setEnabled(!on);
    }
    const uint32_t roleid = roleOfTag(sender);
    // Stored so that the next loadFriendItems selects the same row, and read by onShowFriend.
    CGameControl::instance()->role().setChatFriend(roleid);
    m_send->setEnabled(true);
    m_delete->setEnabled(true);
    updateChatMsg(roleid);
}

void MyFriendDlg::updateChatMsg(uint32_t friendId) {
    // Only the open conversation is redrawn: another friend's lines wait for its row (its
    // row's send button would otherwise go to a friend other than the one shown).
    if (friendId == 0 || friendId != selectedFriend()) return;
    CRole& role = CGameControl::instance()->role();
    // The whole conversation is drawn anew from this copy, so calling the method again for the
    // same friend does not double any line.
    const Friend f = role.getAFriend(friendId);
    const uint32_t ownId = role.roleid();
    const std::string ownNick = role.nickname();
    m_chatList->removeAll();
    for (const ChatNode& line : f.msgs) {
        Widget* row = Widget::create();
        row->setContentSize(550, 56);
        // The sender's id picks the side: own lines get the own nickname in green, the others the
        // friend's in orange, followed by the time in brackets.
        const bool own = line.roleid == ownId;
        Text* who = makeText((own ? ownNick : f.nickname) + "(" + line.dtime + ")", 28,
                             own ? engine::Rgb::green() : engine::Rgb::orange(), "WHO");
        // The row is 56 high and holds two lines of 28, so their middles lie at 42 for the name
        // and 14 for the message.
        who->setPosition(0, 42);
        row->addChild(who);
        Text* text = makeText(line.msg, 28, engine::Rgb::white(), "MSG");
        text->setPosition(0, 14);
        row->addChild(text);
        m_chatList->pushBack(row);
    }
    // An empty row of 84, one and a half message rows, added last so that the newest message
    // stands clear of the list's lower edge after the scroll.
    Widget* blank = Widget::create();
    blank->setContentSize(550, 84);
    m_chatList->pushBack(blank);
    m_chatList->scrollToBottom(0.2f);
}

void MyFriendDlg::onSendChat() {
    const uint32_t to = selectedFriend();
    if (to == 0) return;
    const std::string text = m_field->string();
    if (text.empty()) return;
    // A refused text stays in the field, so the player can change it and send again.
    if (CGameCfg::instance()->isContainSensitive(text)) {
        showTextTip(tip("dirty_word"));
        return;
    }
    // Shown when the server hands the line back (1107), not before.
    CGameControl::instance()->sendFriendMsg(to, text);
    m_field->setString("");
}

// Only asks; the request goes out from the confirmation's ok callback.
void MyFriendDlg::onDeleteFriend() {
    Widget* row = selectedRow();
    if (!row) return;
    const uint32_t roleid = roleOfTag(row);
    // Cut after filling, so the question and the nickname share the 63 bytes: 30 bytes of question
    // leave 33 for the name.
    const std::string text =
        utf8Cut(fillText(tip("confirm_del_friend"), {row->name()}), kTitleBytes);
    TipDlg* dlg = TipDlg::create(text);
    if (!dlg) return;
    // The id is captured by value, not the row: a reload while the question is open replaces the
    // rows.
    dlg->okCallback = [roleid](Node*) { CGameControl::instance()->sendDeleteFriendAsk(roleid); };
}

// Goes by the role's chat friend rather than the selected row, and sends nothing when there is
// none.
void MyFriendDlg::onShowFriend() {
    const uint32_t roleid = CGameControl::instance()->role().chatFriend();
    if (roleid != 0) CGameControl::instance()->sendQueryRoleAsk(roleid);
}

// ---- search page ----

bool MyFriendDlg::roleIdOf(const std::string& digits, uint32_t* out) {
    // The length limit also keeps the sum below in range: ten digits reach 9999999999 at most,
    // which 64 bits hold easily.
    if (digits.empty() || digits.size() > kMaxDigits) return false;
    uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        // Each digit moves the earlier ones up a place: "42" gives 4, then 4 * 10 + 2 = 42.
        // Leading zeros are accepted, so "007" is 7.
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // "4294967295" still passes, "4294967296" does not. On every false return the caller's value
    // is left untouched.
    if (v > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

void MyFriendDlg::onPressNum(Widget* sender) {
    if (!sender) return;
    const int key = sender->tag();
    if (key == kDeleteTag) {
        // The check is needed because pop_back on an empty string is undefined.
        if (!m_searchDigits.empty()) m_searchDigits.pop_back();
    } else if (key >= 0 && key <= 9 && m_searchDigits.size() < kMaxDigits) {
        // Key 7 appends the character '7'. Once ten digits are there, further ones are dropped.
        m_searchDigits += static_cast<char>('0' + key);
    }
    m_digits->setString(m_searchDigits);
    m_digitsChanged = true;
}

void MyFriendDlg::onSearch() {
    // The same number is not asked for twice in a row: a search clears the flag and the next key
    // press sets it again.
    if (m_searchDigits.empty() || !m_digitsChanged) return;
    m_digitsChanged = false;
    uint32_t roleid = 0;
    // The keypad yields digits only and at most ten, so what fails here is a number past 32 bits,
    // such as 9999999999.
    if (!roleIdOf(m_searchDigits, &roleid)) {
        showTextTip(tip("not_exist_roleid"));
        return;
    }
    CGameControl::instance()->sendQueryRoleAsk(roleid);
}

// ---- application page ----

void MyFriendDlg::loadApplications() {
    const std::vector<FriendApplication> apps = CGameControl::instance()->role().applications();
    m_applicationList->removeAll();
    for (const FriendApplication& a : apps) {
        Sprite* bar = Sprite::fromFrame("ui_friend_apply_bar.png");
        Widget* row = Widget::create();
        // The row takes the size of its bar picture, and the heights below are reckoned from the
        // row's middle, so they follow if the picture changes.
        row->setContentSize(bar->contentSize());
        row->setTag(tagOfRole(a.roleid));
        row->setName("APPLY_" + std::to_string(a.roleid));
        const Size rs = row->contentSize();
        bar->setPosition(rs.width / 2, rs.height / 2);
        row->addChild(bar, 0, "BAR");
        Sprite* sex = sexPicture(a.sex);
        sex->setAnchor(0, 0.5f);
        sex->setScale(0.6f);
        sex->setPosition(50, rs.height / 2);
        row->addChild(sex, 1, "SEX");
        Text* title =
            makeText(utf8Cut(fillText(tip("apply_friend_title"), {a.nickname}), kTitleBytes), 30,
                     engine::Rgb::white(), "TITLE");
        title->setPosition(140, rs.height / 2 + 16);
        row->addChild(title, 1);
        Text* when = makeText(a.dtime, 22, engine::Rgb::green(), "DTIME");
        when->setPosition(140, rs.height / 2 - 20);
        row->addChild(when, 1);
        // Both buttons carry the same role id and the same handler; onAccept tells them apart by
        // name.
        for (auto [picture, name, x] : {std::tuple{"ui_friend_btn_agree.png", kAgree, 700.0f},
                                        std::tuple{"ui_friend_btn_ignore.png", kRefuse, 850.0f}}) {
            Button* b = Button::create(picture);
            b->setName(name);
            b->setTag(tagOfRole(a.roleid));
            b->setPosition(x, rs.height / 2);
            b->onClick([this](Widget* s) { onAccept(s); });
            row->addChild(b, 2);
        }
        m_applicationList->pushBack(row);
    }
}

void MyFriendDlg::onAccept(Widget* sender) {
    if (!sender) return;
    // The button's own role id, never a row index: a push may have changed the list.
    const uint32_t roleid = roleOfTag(sender);
    CGameControl* control = CGameControl::instance();
    // Any sender not named kAgree counts as a refusal. Both calls report whether the application
    // was still held.
    const bool found = sender->name() == kAgree ? control->sendAgreeApplyFriendAsk(roleid)
                                                : control->delApplication(roleid);
    if (!found) engine::log("friends: no application of role %u any more", roleid);
    // Done even when nothing was found, to show what the role holds now. The sender's own row is
    // removed here, so the sender must not be used afterwards.
    loadApplications();
}

// The lobby's red point stays as long as an application is pending. With a parent other than World
// nothing is changed.
void MyFriendDlg::onClosing() {
    if (!CGameControl::instance()->role().applications().empty()) return;
    if (auto* lobby = dynamic_cast<World*>(parent())) lobby->showRedPoint("FRIEND", false);
}

void MyFriendDlg::showTextTip(const std::string& text) {
    CMyAnimation* anim = CMyAnimation::create(CMyAnimation::kTextTip, 0, text.c_str());
    if (!anim) return;
    // Hung on the dialog's parent where there is one, so the tip does not depend on the dialog
    // staying open.
    Node* host = parent() ? parent() : this;
    host->addChild(anim, World::kPopupZ);
    anim->start();
}
