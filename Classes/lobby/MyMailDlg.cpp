/*
 * Lists the own role's mails on the left and shows the chosen one with its items on the right.
 * loadItems rebuilds the rows from a copy and ends by passing the remembered row, or else the
 * first, to onClickItem, the same method a click reaches. That method fills the right side,
 * reports an unread mail as read and sets up the extract button. The id of the chosen mail is
 * shared by all three steps: choosing, reloading and extracting.
 */
#include "lobby/MyMailDlg.h"

#include <string>
#include <vector>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "lobby/World.h"

using engine::Node;
using engine::Size;
using engine::Sprite;
using engine::ui::Button;
using engine::ui::CheckBox;
using engine::ui::ListView;
using engine::ui::Text;
using engine::ui::Widget;

namespace {

const engine::Rgb kSenderGrey{156, 156, 156};

std::string nameText(const std::string& key) {
    return CGameCfg::instance()->nameText(key);
}

Text* leftText(const std::string& text, int size, const engine::Rgb& color, const char* childName) {
    Text* t = Text::create(text, size);
    t->setName(childName);
    t->setColor(color);
    t->setAlign(engine::ui::HAlign::Left, engine::ui::VAlign::Center);
    t->setAnchor(0, 0.5f);
    return t;
}

// Works on the "NAME" text that loadItems gives each row and does nothing without it. The
// unfocused colour and size equal those a new row starts with, so both places should change
// together.
void styleName(Node* row, bool focused) {
    auto* n = dynamic_cast<Text*>(row->child("NAME"));
    if (!n) return;
    n->setColor(focused ? engine::Rgb::orange() : engine::Rgb::white());
    n->setFontSize(focused ? 30 : 24);
}

}  // namespace

// Static, so it outlives the dialog and the next opening returns to the same mail. It is 0 until a
// row has been chosen.
uint32_t MyMailDlg::m_focuseMailid = 0;

MyMailDlg::MyMailDlg() = default;

MyMailDlg* MyMailDlg::create() {
    MyMailDlg* dlg = engine::make<MyMailDlg>();
    return dlg->init() ? dlg : nullptr;
}

bool MyMailDlg::init() {
    if (!initFrame()) return false;
    addChild(Sprite::fromFrame("ui_mail_bg.png"), 0, "MAIL_BG");

    m_mailList = ListView::create(Size(380, 510));
    m_mailList->setName("MAIL_LIST");
    m_mailList->setDirection(engine::ui::ScrollView::Direction::Vertical);
    m_mailList->setMargin(6);
    m_mailList->setAnchor(0, 1);
    m_mailList->setPosition(-515, 222);
    addChild(m_mailList, 1);

    m_title = leftText("", 24, engine::Rgb::orange(), "TITLE");
    m_title->setPosition(-142, 182);
    addChild(m_title, 1);
    m_sender = leftText("", 24, kSenderGrey, "SENDER");
    m_sender->setPosition(-142, 146);
    addChild(m_sender, 1);
    m_content = Text::create("", 24);
    m_content->setName("CONTENT");
    m_content->setColor(engine::Rgb::orange());
    m_content->setAlign(engine::ui::HAlign::Left, engine::ui::VAlign::Top);
    m_content->setBox(Size(600, 256));
    m_content->setAnchor(0, 1);
    m_content->setPosition(-132, 24);
    addChild(m_content, 1);

    m_itemList = ListView::create(Size(400, 100));
    m_itemList->setName("ITEM_LIST");
    m_itemList->setDirection(engine::ui::ScrollView::Direction::Horizontal);
    m_itemList->setMargin(2);
    m_itemList->setAnchor(0, 1);
    m_itemList->setPosition(-142, -172);
    addChild(m_itemList, 1);

    m_extract = Button::create("ui_mail_btn_extract.png", "", "ui_mail_btn_extracted.png");
    m_extract->setName("BTN_EXTRACT");
    m_extract->setPosition(410, -220);
    // Hidden until onClickItem shows a mail that has items.
    m_extract->setVisible(false);
    m_extract->onClick([this](Widget*) { onExtract(); });
    addChild(m_extract, 1);

    // Has to come last: it writes to the texts, the item list and the button created above.
    loadItems();
    return true;
}

void MyMailDlg::loadItems() {
    CGameControl* control = CGameControl::instance();
    CRole& role = control->role();
    if (role.mailCheck()) {
        // The answer brings only the mails newer than the newest held, and calls this again.
        role.setMailCheck(false);
        control->sendListMail();
    }
    role.updateMailList();
    // A copy under the model lock: the handlers change the list on the message thread.
    const std::vector<Mail> mails = role.mails();
    m_mailList->removeAll();
    Widget* focus = nullptr;
    for (const Mail& m : mails) {
        CheckBox* row =
            CheckBox::create("ui_mail_item.png", "", "ui_mail_item_on.png", "empty.png", "");
        row->setSwallow(false);
        // The tag carries the mail id, which onClickItem casts back to unsigned.
        row->setTag(static_cast<int>(m.id));
        row->setName("MAIL_" + std::to_string(m.id));
        const Size rs = row->contentSize();
        Sprite* ico = Sprite::fromFrame("ui_mail_ico.png");
        const Size is = ico->contentSize();
        // An icon 40 wide gets its middle at 28 and so spans 8 to 48; the name then starts at 40 +
        // 16 = 56, leaving a gap of 8.
        ico->setPosition(is.width / 2 + 8, rs.height / 2);
        row->addChild(ico, 1, "ICO");
        // The unread mark is a child of the icon, and onClickItem removes it by the names "ICO"
        // and "FLAG".
        if (m.state == Mail::kUnread) {
            Sprite* flag = Sprite::fromFrame("ui_mail_ico_news.png");
            flag->setAnchor(1, 1);
            flag->setPosition(is.width, is.height);
            ico->addChild(flag, 1, "FLAG");
        }
        Text* title = leftText(m.name, 24, engine::Rgb::white(), "NAME");
        title->setPosition(is.width + 16, 52);
        row->addChild(title, 2);
        Text* when = leftText(m.dtime, 20, engine::Rgb::green(), "DTIME");
        when->setShadow(engine::Rgba(0, 0, 0, 255), engine::Vec2(1, -1));
        when->setPosition(is.width - 4, 20);
        row->addChild(when, 2);
        row->onChange([this](CheckBox* sender, bool) { onClickItem(sender); });
        m_mailList->pushBack(row);
        if (m.id == m_focuseMailid) focus = row;
    }
    // A focused mail no longer held (dropped, or another role's) falls back to the first.
    if (!focus && !m_mailList->items().empty()) focus = m_mailList->items().front();
    if (focus) {
        // Has the full effect of a click, so an unread mail that gets the focus here is also
        // reported as read.
        onClickItem(focus);
    } else {
        // Without any mail the right side is emptied, or the last mail shown would remain there.
        m_title->setString("");
        m_sender->setString("");
        m_content->setString("");
        m_itemList->removeAll();
        m_extract->setVisible(false);
    }
}

void MyMailDlg::onClickItem(Widget* sender) {
    if (!sender) return;
    for (Widget* w : m_mailList->items()) {
        auto* row = dynamic_cast<CheckBox*>(w);
        if (!row) continue;
        const bool on = row == sender;
        row->setSelected(on);
        // The chosen row is disabled, so clicking it again does not run this method a second time.
        row->setEnabled(!on);
        styleName(row, on);
    }
    // onExtract and the next loadItems both go by this id.
    m_focuseMailid = static_cast<uint32_t>(sender->tag());
    CGameControl* control = CGameControl::instance();
    const Mail m = control->role().getAMail(m_focuseMailid);
    m_title->setString(nameText("mail_title") + m.title);
    m_sender->setString(nameText("mail_sender") + m.sender);
    m_content->setString(nameText("mail_content") + m.content);

    // Hidden first and shown again below only for a mail with items, so the button does not linger
    // from the mail shown before.
    m_extract->setVisible(false);
    m_itemList->removeAll();
    // One cell for each item: item 3 with a count of 5 shows "item_3.png" and "x5".
    for (const auto& [item, count] : m.items) {
        Sprite* frame = Sprite::fromFrame("ui_equipment_item.png");
        Widget* cell = Widget::create();
        cell->setContentSize(frame->contentSize());
        cell->setName("ITEM_" + std::to_string(item));
        const Size cs = cell->contentSize();
        frame->setPosition(cs.width / 2, cs.height / 2);
        cell->addChild(frame, 0, "FRAME");
        Sprite* pic = Sprite::fromFrame("item_" + std::to_string(item) + ".png");
        pic->setPosition(cs.width / 2, cs.height / 2);
        cell->addChild(pic, 1, "FLAG");
        Text* n = Text::create("x" + std::to_string(count), 24);
        n->setName("COUNT");
        n->setColor(engine::Rgb::green());
        n->setAnchor(0.5f, 0);
        n->setPosition(cs.width / 2, 0);
        cell->addChild(n, 2);
        m_itemList->pushBack(cell);
    }
    // Tests the copy taken above. The mark is taken off at once, without waiting for an answer
    // from the server.
    if (m.state == Mail::kUnread) {
        if (Node* ico = sender->child("ICO")) ico->removeChild("FLAG");
        control->sendReadMail(m.id);
    }
    if (!m.items.empty()) {
        Text* label = leftText(nameText("mail_items"), 24, engine::Rgb::orange(), "ITEMS_LABEL");
        Widget* head = Widget::create();
        head->setContentSize(label->contentSize().width, 100);
        head->setName("ITEMS_LABEL");
        label->setPosition(0, 50);
        head->addChild(label);
        // Put in front of the cells already there, so the label stands to the left of the items.
        // Its holder is 100 high like the list, with the text at half that height.
        m_itemList->insert(head, 0);
        // A finished mail still shows its items and the button, but the button cannot be pressed.
        const bool open = m.state != Mail::kFinished;
        m_extract->setVisible(true);
        m_extract->setEnabled(open);
        m_extract->setBright(open);
    }
}

// Switched off before the request goes out, so a second click cannot send it again. onClickItem
// switches the button on again if it shows a mail that is not finished.
void MyMailDlg::onExtract() {
    m_extract->setBright(false);
    m_extract->setEnabled(false);
    CGameControl::instance()->sendExtractMailItemAsk(m_focuseMailid);
}

// The lobby's red point goes only when no unread mail is left; with a parent other than World
// nothing is changed.
void MyMailDlg::onClosing() {
    if (CGameControl::instance()->role().unreadMailCount() != 0) return;
    if (auto* lobby = dynamic_cast<World*>(parent())) lobby->showRedPoint("MAIL", false);
}
