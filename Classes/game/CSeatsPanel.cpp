/*
 * Holds the seat items in a list and the local player's panel beside it, and passes each update to
 * the right one. Items are looked up by the tag CSeatNode gives itself, not by their place in the
 * list, because a game of two leaves out seats 1 and 3. Values the own panel also shows are
 * written twice when the seat is the local player's. Touch and turn calls walk the list, and the
 * touch calls then include the own panel.
 */
#include "game/CSeatsPanel.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/ui/ListView.h"
#include "game/CSeatNode.h"

namespace {
constexpr float kItemW = 110;
constexpr float kItemH = 150;
}  // namespace

CSeatsPanel::CSeatsPanel() = default;

CSeatsPanel* CSeatsPanel::create(int seats, int mySeat) {
    CSeatsPanel* panel = engine::make<CSeatsPanel>();
    return panel->init(seats, mySeat) ? panel : nullptr;
}

bool CSeatsPanel::init(int seats, int mySeat) {
    const engine::Size vis = engine::Director::getInstance()->visibleSize();
    setContentSize(vis);
    m_mySeat = mySeat;
    const bool four = seats > 2;
    const int count = four ? 4 : 2;
    // The last item has no gap after it: two seats take 120 * 2 - 10 = 230, four take 470.
    m_list =
        engine::ui::ListView::create(engine::Size((kItemW + kItemGap) * count - kItemGap, kItemH));
    m_list->setDirection(engine::ui::ScrollView::Direction::Horizontal);
    m_list->setMargin(kItemGap);
    m_list->setAnchor(1, 1);
    m_list->setPosition(vis.width, vis.height);
    for (int seat = 0; seat < 4; ++seat) {
        if (!four && (seat == 1 || seat == 3)) continue;
        m_list->pushBack(CSeatNode::create(CSeatNode::Style::Seat, seat));
    }
    addChild(m_list, 0, kSeatList);

    m_own = CSeatNode::create(CSeatNode::Style::Own, mySeat);
    m_own->setAnchor(0, 0);
    m_own->setPosition(0, 0);
    addChild(m_own, 0, kOwnPanel);
    return true;
}

CSeatNode* CSeatsPanel::seatItem(int seat) const {
    for (engine::ui::Widget* w : m_list->items()) {
        // The cast relies on init, which puts only CSeatNode items into the list.
        if (w->tag() == seat) return static_cast<CSeatNode*>(w);
    }
    return nullptr;
}

// The setters go through this, so an unknown seat leaves a log line naming what was skipped and
// changes no item.
CSeatNode* CSeatsPanel::checkedItem(int seat, const char* what) const {
    CSeatNode* item = seatItem(seat);
    if (!item) engine::log("seats panel: no seat %d for its %s, skipped", seat, what);
    return item;
}

void CSeatsPanel::setSeatAvatar(int seat, int heroId, int) {
    if (CSeatNode* item = checkedItem(seat, "avatar")) item->setAvatar(heroId);
    if (seat == m_mySeat) m_own->setAvatar(heroId);
}

void CSeatsPanel::setSeatNickname(int seat, const std::string& nickname) {
    // The own panel has no nickname text, so only the list item is written.
    if (CSeatNode* item = checkedItem(seat, "nickname")) item->setNickname(nickname);
}

void CSeatsPanel::setSeatCoins(int seat, int coins) {
    if (CSeatNode* item = checkedItem(seat, "coins")) item->setCoins(coins);
    if (seat == m_mySeat) m_own->setCoins(coins);
}

void CSeatsPanel::setSeatGems(int seat, int gems) {
    // Only the local player's gems are shown.
    if (seat == m_mySeat) m_own->setGems(gems);
}

int CSeatsPanel::getSeatGems() const {
    return m_own->gems();
}

void CSeatsPanel::setSeatGameOver(int seat) {
    if (CSeatNode* item = checkedItem(seat, "game over")) item->setGameOver();
}

void CSeatsPanel::tipSeatTurn(int seat) {
    // Every blink stops before the lookup, so a seat the panel does not have leaves none blinking.
    for (engine::ui::Widget* w : m_list->items())
        static_cast<CSeatNode*>(w)->stopTip();
    if (CSeatNode* item = checkedItem(seat, "turn")) item->tip();
}

int CSeatsPanel::pointOutSeat(const engine::Touch* touch) {
    for (engine::ui::Widget* w : m_list->items()) {
        // The first hit ends the search, so one touch selects at most one item. If the list has no
        // hit, the own panel answers with the local seat or -1.
        const int seat = static_cast<CSeatNode*>(w)->pointOut(touch);
        if (seat >= 0) return seat;
    }
    return m_own->pointOut(touch);
}

// pointOutSeat does not clear an earlier selection when the touch moves on, so this goes over all
// items, the own panel too.
void CSeatsPanel::hideSelectedSeat() {
    for (engine::ui::Widget* w : m_list->items())
        static_cast<CSeatNode*>(w)->hideSelected();
    m_own->hideSelected();
}
