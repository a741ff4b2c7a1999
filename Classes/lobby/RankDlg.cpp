/*
 * Slides a three-tab rank board in and out and fills its lists on demand from the board stored in
 * the control core. onPopDlg starts the slide and requests a fresh board at the same time; rows
 * are built no earlier than the end of the first slide, when m_ready is set. From then on
 * onClickTab picks the visible list and loadRankItems fills it if it is empty. Calling onClickTab
 * with null drops the old rows, which is what lets a new board show.
 */
#include "lobby/RankDlg.h"

#include <string>

#include "control/CGameControl.h"
#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/CAvatarLoader.h"
#include "lobby/World.h"

using engine::Node;
using engine::Size;
using engine::Sprite;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::CheckBox;
using engine::ui::ListView;
using engine::ui::Text;

namespace {

// Indexed like kTabPictures, m_tabs and m_lists: index i belongs to board type i + 1, so the four
// must keep the same order.
constexpr const char* kTabNames[RankDlg::kBoards] = {RankDlg::kTabWeek, RankDlg::kTabSummary,
                                                     RankDlg::kTabScore};
constexpr const char* kTabPictures[RankDlg::kBoards] = {"rank_tab_l", "rank_tab_m", "rank_tab_r"};
constexpr float kAvatarSide = 106;

// "rank_tab_l" -> its check box, selected picture with "_on". The chosen tab is disabled while
// it shows, so its disabled picture is the selected one.
CheckBox* makeTab(const std::string& stem) {
    return CheckBox::create(stem + ".png", stem + "_on.png", "", stem + "_on.png", "");
}

}  // namespace

RankDlg::RankDlg() = default;

RankDlg* RankDlg::create() {
    RankDlg* dlg = engine::make<RankDlg>();
    return dlg->init() ? dlg : nullptr;
}

bool RankDlg::init() {
    const Size vs = engine::Director::getInstance()->visibleSize();
    m_bg = Sprite::fromFrame("rank_dlg.png");
    addChild(m_bg, 0, "BG");
    const Size bs = m_bg->contentSize();
    setContentSize(bs);
    // Outside the screen on the left until it slides in.
    setPosition(-bs.width / 2, vs.height / 2 + 36);

    ListView* tabs = ListView::create(Size(690, 56));
    tabs->setName("TABS");
    tabs->setDirection(engine::ui::ScrollView::Direction::Horizontal);
    tabs->setClip(false);
    tabs->setAnchor(0.5f, 0.5f);
    tabs->setPosition(0, 136);
    for (int i = 0; i < kBoards; ++i) {
        CheckBox* tab = makeTab(kTabPictures[i]);
        tab->setName(kTabNames[i]);
        tab->onChange([this](CheckBox* sender, bool) { onClickTab(sender); });
        tabs->pushBack(tab);
        m_tabs[i] = tab;
    }
    // Over the lists' top edge, which the tab row overlaps.
    addChild(tabs, 2);

    for (int i = 0; i < kBoards; ++i) {
        ListView* list = ListView::create(Size(700, 360));
        list->setName(std::string("LIST_") + std::to_string(i + 1));
        list->setDirection(engine::ui::ScrollView::Direction::Vertical);
        list->setAnchor(0.5f, 1);
        list->setPosition(0, 120);
        // Hidden until onClickTab shows the list of the chosen tab.
        list->setVisible(false);
        addChild(list, 1);
        m_lists[i] = list;
    }

    Button* close = Button::create("rank_right_stay.png", "rank_right_stay_on.png");
    close->setName(kClose);
    close->setAnchor(0, 0.5f);
    // The children are laid out around the panel's centre, so half the width is the right edge,
    // and the left anchor lets the button stick out beyond it.
    close->setPosition(bs.width / 2, 0);
    close->onClick([this](engine::ui::Widget*) { onCloseDlg(); });
    addChild(close, 2);
    return true;
}

// Types count from 1, so type 3 reads m_tabs[2]; a type outside 1 to kBoards gives null, which
// callers must check.
CheckBox* RankDlg::tab(int type) const {
    return type >= 1 && type <= kBoards ? m_tabs[type - 1] : nullptr;
}

ListView* RankDlg::list(int type) const {
    return type >= 1 && type <= kBoards ? m_lists[type - 1] : nullptr;
}

// Stopping the running actions first matters when the panel is reopened while it slides out: the
// closing sequence would otherwise still hide it at its end. The reference captured in the
// callback keeps the panel alive until the sequence is finished or stopped.
void RankDlg::onPopDlg() {
    setVisible(true);
    const float w = m_bg->contentSize().width;
    engine::RefPtr<RankDlg> self(this);
    stopAllActions();
    // With a background 800 wide the centre moves from x = -400 to x = 400, which brings the left
    // edge to the screen's edge. Each opening ends on the first tab, whichever was chosen before.
    runAction(engine::Sequence::create(
        {engine::JumpTo::create(kSlideSecs, Vec2(w / 2, position().y), 4, 1),
         engine::Delay::create(1.0f / 60), engine::CallFunc::create([self]() {
             self->m_ready = true;
             self->onClickTab(self->m_tabs[0]);
         })}));
    CGameControl::instance()->sendListRankBoard();
}

// Clearing has to come before the fill at the end, because loadRankItems leaves a list that has
// rows untouched. A sender that is not one of the three tabs deselects them all, hides the lists
// and loads nothing.
void RankDlg::onClickTab(CheckBox* sender) {
    if (!sender) {
        for (ListView* l : m_lists)
            l->removeAll();
        sender = m_tabs[0];
    }
    int type = 0;
    for (int i = 0; i < kBoards; ++i) {
        const bool on = m_tabs[i] == sender;
        m_tabs[i]->setSelected(on);
        m_tabs[i]->setEnabled(!on);
        m_lists[i]->setVisible(false);
        if (on) type = i + 1;
    }
    if (type == 0) return;
    m_lists[type - 1]->setVisible(true);
    loadRankItems(type);
}

// Returns early before the first slide has ended, for an unknown type and for a list that already
// has rows. A board without entries of this type leaves the list empty, so the next visit to the
// tab looks again.
void RankDlg::loadRankItems(int type) {
    ListView* target = list(type);
    if (!m_ready || !target || !target->items().empty()) return;
    const std::string valueIcon = type == 3 ? "rank_score_ico.png" : "rank_cash_ico.png";
    // Works on a local copy, so the loop does not depend on the stored board staying the same.
    const Terminal::ListRandBoard board = CGameControl::instance()->rankBoard();
    int row = 0;
    for (const Terminal::ListRandBoard::ITEM& item : board.items()) {
        // The place comes from the order of the matching entries: with types 1, 3, 1 in the board,
        // the third entry is row 1 of the first list and shows place 2.
        if (item.t() != type) continue;
        Button* b = Button::create("rank_item.png");
        b->setName("ROW_" + std::to_string(row + 1));
        b->setSwallow(false);
        // Copied out because the click comes after the local board and its items are gone.
        const uint32_t roleid = item.roleid();
        b->onClick(
            [roleid](engine::ui::Widget*) { CGameControl::instance()->sendQueryRoleAsk(roleid); });
        const float midY = b->contentSize().height / 2;

        // Rows 0 to 2 use rank1.png to rank3.png; from row 3 on the shared rankx.png carries the
        // number as text, starting with 4.
        Sprite* place = Sprite::fromFrame(row < 3 ? "rank" + std::to_string(row + 1) + ".png"
                                                  : std::string("rankx.png"));
        place->setPosition(60, midY);
        b->addChild(place, 1, "PLACE");
        if (row >= 3) {
            Text* n = Text::create(std::to_string(row + 1), 28);
            n->setName("PLACE_NUM");
            n->setColor(engine::Rgb::orange());
            n->setAnchor(0.5f, 0.5f);
            n->setPosition(place->contentSize().width / 2, place->contentSize().height / 2);
            place->addChild(n);
        }

        Sprite* sex = Sprite::fromFrame(item.sex() == 1 ? "ui_main_boy.png" : "ui_main_girl.png");
        // Scales the picture to kAvatarSide by its width, so one 212 wide gets 0.5. The test
        // avoids a division by zero for a picture without a size.
        if (sex->contentSize().width > 0) sex->setScale(kAvatarSide / sex->contentSize().width);
        sex->setPosition(158, midY);
        b->addChild(sex, 1, "SEX");
        // The row is kept alive until the download answers, even if the board is refilled.
        if (!item.avatar().empty()) CAvatarLoader::show(roleid, item.avatar(), sex, 255, b);

        Text* nick = Text::create(item.nickname(), 28);
        nick->setName("NICKNAME");
        nick->setColor(engine::Rgb::white());
        nick->setAnchor(0, 0.5f);
        nick->setPosition(220, midY);
        b->addChild(nick, 2);

        Sprite* ico = Sprite::fromFrame(valueIcon);
        ico->setName("VALUE_ICON");
        ico->setPosition(456, midY);
        b->addChild(ico, 1);
        Text* value = Text::create(std::to_string(item.v()), 28);
        value->setName("VALUE");
        value->setColor(engine::Rgb::orange());
        value->setAnchor(0, 0.5f);
        value->setPosition(480, midY);
        b->addChild(value, 2);

        target->pushBack(b);
        ++row;
    }
}

// Slides back to the starting position and hides the panel at the end, so the movement stays
// visible. The rows and m_ready are kept for the next opening. The lobby gets its rank button back
// after the slide, and a parent that is not a World is left alone.
void RankDlg::onCloseDlg() {
    const float w = m_bg->contentSize().width;
    engine::RefPtr<RankDlg> self(this);
    stopAllActions();
    runAction(engine::Sequence::create(
        {engine::JumpTo::create(kSlideSecs, Vec2(-w / 2, position().y), 4, 1),
         engine::CallFunc::create([self]() {
             self->setVisible(false);
             if (auto* lobby = dynamic_cast<World*>(self->parent())) lobby->showRankBoardBtn();
         })}));
}
