/*
 * Runs the lobby's sliding chat board: a scrolling list of received lines above an input bar.
 * addChat() turns a UI message into a row and scrolls down to it, while onSendChat() filters the
 * typed text and hands it to CGameControl. The board starts hidden, and closing it slides it left,
 * gives World its chat button back and hides the board without removing it, so the rows stay for
 * the next opening.
 */
#include "lobby/CChat.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/CallFunc.h"
#include "engine/JumpTo.h"
#include "engine/Sequence.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextField.h"
#include "game/CMyAnimation.h"
#include "lobby/World.h"

using engine::Size;
using engine::Vec2;
using engine::ui::Text;

namespace {

std::string tip(const std::string& key) {
    return CGameCfg::instance()->tipText(key);
}

std::string localStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char out[64];  // room for any year the clock can give
    // tm_year counts from 1900 and tm_mon from 0, so a tm_mon of 2 prints as 03.
    std::snprintf(out, sizeof out, "%d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    // At most 31 characters, as the header was laid out for.
    return std::string(out).substr(0, 31);
}

}  // namespace

CChat::CChat() : engine::ColorLayer(engine::Rgba(0, 0, 0, 255), kWidth, kHeight) {}

CChat* CChat::create() {
    auto* chat = engine::make<CChat>();
    return chat->init() ? chat : nullptr;
}

bool CChat::init() {
    using namespace engine;
    setContentSize(kWidth, kHeight);
    setAnchor(0, 0);
    setOpacity(128);
    // Keeps the half-transparent 128 on the board's own background. The input bar sets its own 220
    // and passes it on to its field and button.
    setCascadeOpacity(false);

    Sprite* bar = Sprite::fromFrame("chat_input_bar.png");
    bar->setAnchor(0, 0);
    bar->setPosition(0, 0);
    bar->setCascadeOpacity(true);
    bar->setOpacity(220);
    addChild(bar, 1, kInputBar);
    const Size bs = bar->contentSize();

    m_input = ui::TextField::create(std::string(20, '-'), 20);
    m_input->setColor(Rgb::black());
    m_input->setBox(Size(194, 20));
    m_input->setAnchor(0, 0.5f);
    m_input->setPosition(20, bs.height / 2);
    bar->addChild(m_input, 1, kInput);

    ui::Button* send = ui::Button::create("chat_input_btn.png");
    send->setAnchor(0, 0.5f);
    send->setPosition(218, bs.height / 2);
    send->onClick([this](ui::Widget* w) { onSendChat(w); });
    bar->addChild(send, 1, kSend);

    // The list starts at the top of the input bar and ends 8 units below the board's upper edge.
    m_list = ui::ListView::create(Size(kRowWidth, kHeight - bs.height - 8));
    m_list->setDirection(ui::ScrollView::Direction::Vertical);
    m_list->setClip(true);
    m_list->setMargin(8);
    m_list->setGravity(ui::ListView::Gravity::Start);
    m_list->setAnchor(0, 0);
    m_list->setPosition(0, bs.height);
    addChild(m_list, 1, kList);

    ui::Button* hide = ui::Button::create("chat_btn_hide.png", "chat_btn_hide_on.png");
    hide->setAnchor(0, 0.5f);
    hide->setPosition(kWidth, kHeight / 2);
    hide->onClick([this](ui::Widget* w) { onCloseDlg(w); });
    addChild(hide, 1, kHide);

    setVisible(false);
    return true;
}

// Rounds up the number of rows needed for text of this unwrapped width. Exactly twice
// kContentWidth gives 2, one pixel more gives 3, and a fraction of a pixel is dropped first. Zero
// width gives 0.
int CChat::lineCount(float naturalWidth) {
    const int px = static_cast<int>(naturalWidth);
    const int width = static_cast<int>(kContentWidth);
    return px / width + (px % width != 0 ? 1 : 0);
}

void CChat::addChat(const CUIMsg& msg) {
    using namespace engine;
    Text* header = Text::create("[ " + msg.getText("nickname") + " ] " + localStamp(), kFontSize);
    header->setColor(Rgb::green());
    header->setAlign(ui::HAlign::Left);
    header->setAnchor(0, 0);

    Text* content = Text::create(msg.getText("content"), kFontSize);
    content->setColor(msg.getInt("ishorn") != 0 ? Rgb::magenta() : Rgb::white());
    content->setAlign(ui::HAlign::Left);
    content->setAnchor(0, 0);
    // Empty content measures 0 lines; the minimum of 1 keeps a line's height for it in the row.
    const int lines = std::max(1, lineCount(content->naturalSize().width));
    const float contentHeight = content->lineHeight() * static_cast<float>(lines);
    content->setBox(Size(kContentWidth, contentHeight));
    content->setPosition(12, 0);
    // Both texts are anchored at the bottom left, so placing the header at the content's height
    // puts it directly on top however many lines there are.
    header->setPosition(2, contentHeight);

    ui::Widget* row = ui::Widget::create();
    row->setContentSize(kRowWidth, contentHeight + header->contentSize().height);
    row->addChild(header, 0, kHeader);
    row->addChild(content, 0, kContent);
    m_list->pushBack(row);
    m_list->scrollToBottom(0.2f);
}

void CChat::showTip(engine::Node* on, const std::string& text) {
    if (!on) return;
    CMyAnimation* anim = CMyAnimation::create(CMyAnimation::kTextTip, 0, text.c_str());
    if (!anim) return;
    on->addChild(anim, kTipZ);
    anim->start();
}

void CChat::onSendChat(engine::ui::Widget*) {
    // The checks run from empty text to sensitive words to the waiting time. A refused message
    // stays in the field for editing and does not restart the wait, since the field and the stored
    // time change only after sending.
    const std::string text = m_input->string();
    if (text.empty()) return;
    if (CGameCfg::instance()->isContainSensitive(text)) {
        showTip(parent(), tip("dirty_word"));
        return;
    }
    CGameControl* control = CGameControl::instance();
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // A gap of exactly kTalkLimitSecs is still refused; one second more passes. The last time is
    // kept in the CGameControl singleton, so a newly created board does not reset the wait.
    if (now - control->lastWorldChat() <= kTalkLimitSecs) {
        showTip(parent(), tip("talk_limit"));
        return;
    }
    control->sendWorldChat(text);
    m_input->setString("");
    control->setLastWorldChat(now);
}

void CChat::onCloseDlg(engine::ui::Widget*) {
    using namespace engine;
    // The parent is looked up when the slide ends, not when it starts, and a parent that is not a
    // World is skipped.
    auto hidden = [this] {
        if (auto* world = dynamic_cast<World*>(parent())) world->showChatBoardBtn();
        setVisible(false);
    };
    // The sequence runs the callback after the 0.2 second move; hiding the board at once would
    // make the slide invisible.
    runAction(Sequence::create(
        {JumpTo::create(0.2f, Vec2(-kWidth / 2, position().y), 2, 1), CallFunc::create(hidden)}));
}
