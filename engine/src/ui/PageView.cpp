/*
 * A horizontal list whose items are pages of the view's size, with m_page as the current one. The
 * end of a drag picks this page or a neighbour, and scrollToPage glides there and updates m_page
 * on arrival. setPage jumps at once and does not call the turn callback.
 */
#include "engine/ui/PageView.h"

#include <cmath>
#include <cstdio>

namespace engine::ui {

namespace {
// A swipe turns the page once it has covered this share of the width.
constexpr float kTurnShare = 0.2f;
// Or when it was quick: this many points in the last frame.
constexpr float kFlick = 24.0f;
}  // namespace

PageView* PageView::create(const Size& size) {
    PageView* p = make<PageView>();
    p->setContentSize(size);
    return p;
}

PageView::PageView() {
    ListView::setDirection(Direction::Horizontal);
}

Layout* PageView::addPage() {
    Layout* page = Layout::create(contentSize());
    addPage(page);
    return page;
}

void PageView::addPage(Layout* page) {
    if (!page) return;
    page->setContentSize(contentSize());
    pushBack(page);
    // Puts the container back on the current page after the list's layout, and stops any scroll
    // under way.
    setInnerPosition(pagePosition(m_page));
}

Vec2 PageView::pagePosition(std::size_t index) const {
    // Page 2 in a 300 wide view gives x -600. This counts on pages lying edge to edge.
    return Vec2(-static_cast<float>(index) * contentSize().width, 0);
}

void PageView::setPage(std::size_t index) {
    if (pageCount() == 0) return;
    if (index >= pageCount()) index = pageCount() - 1;
    m_page = index;
    setInnerPosition(pagePosition(index));
}

void PageView::scrollToPage(std::size_t index, float seconds) {
    if (pageCount() == 0) return;
    if (index >= pageCount()) index = pageCount() - 1;
    // Runs on arrival, so m_page still names the old page during the scroll. Settling back on the
    // same page calls no turn callback.
    scrollTo(pagePosition(index), seconds, true, [this, index] {
        bool turned = index != m_page;
        m_page = index;
        if (turned && m_turn) m_turn(this);
    });
}

void PageView::gesture(TouchPhase phase, Widget* sender, Touch* t) {
    // Must be read before the base call, which clears the dragging flag when the touch ends.
    bool wasDragging = dragging();
    ListView::gesture(phase, sender, t);
    if (phase != TouchPhase::Ended && phase != TouchPhase::Cancelled) return;
    if (!wasDragging || pageCount() == 0) return;
    float moved = t->location().x - t->startLocation().x;
    float last = t->location().x - t->previousLocation().x;
    std::size_t next = m_page;
    bool far = std::fabs(moved) > contentSize().width * kTurnShare || std::fabs(last) > kFlick;
    // In a 300 wide view a drag of -70 passes the limit of 60 and goes one page on; -40 does so
    // only if the last step was over 24.
    if (far && moved < 0 && m_page + 1 < pageCount()) next = m_page + 1;
    if (far && moved > 0 && m_page > 0) next = m_page - 1;
    // Runs even when the page stays the same, to slide a partly dragged page back into place.
    scrollToPage(next, 0.3f);
}

std::string PageView::describe() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "PageView page %zu/%zu", m_page + 1, pageCount());
    return buf;
}

}  // namespace engine::ui
