/*
 * Lines up widgets in a row or column inside the scroll container and reports when one is touched.
 * m_items holds their order while the container holds them as children, so adding and removing
 * change both and then call relayout. relayout sizes the container, gives each item its slot and
 * corrects the scroll position; changes of size, direction, margin or gravity go through it too.
 * Touches reach the scrolling code first, and then one touch id links the start of a selection to
 * its end.
 */
#include "engine/ui/ListView.h"

#include <algorithm>
#include <cstdio>

namespace engine::ui {

ListView* ListView::create() {
    return make<ListView>();
}

ListView* ListView::create(const Size& size) {
    ListView* l = make<ListView>();
    l->setContentSize(size);
    return l;
}

ListView::ListView() = default;

void ListView::setContentSize(const Size& s) {
    ScrollView::setContentSize(s);
    relayout();
}

void ListView::setDirection(Direction d) {
    // Any direction but Horizontal becomes Vertical, because the items need a single axis to run
    // along.
    ScrollView::setDirection(d == Direction::Horizontal ? Direction::Horizontal
                                                        : Direction::Vertical);
    relayout();
}

void ListView::setMargin(float m) {
    m_margin = m;
    relayout();
}

void ListView::setGravity(Gravity g) {
    m_gravity = g;
    relayout();
}

void ListView::pushBack(Widget* item) {
    if (!item) return;
    insert(item, m_items.size());
}

void ListView::insert(Widget* item, std::size_t index) {
    // A widget already in the list stays where it is, so it cannot take two slots.
    if (!item || indexOf(item) >= 0) return;
    // An index past the end appends.
    index = std::min(index, m_items.size());
    m_inner->addChild(item);
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), item);
    relayout();
}

void ListView::removeItem(std::size_t index) {
    if (index >= m_items.size()) return;
    Widget* w = m_items[index];
    // The plain pointer leaves the list before the container lets go of the widget, which may be
    // its last owner.
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    if (m_selected == static_cast<int>(index)) m_selected = -1;
    m_inner->removeChild(w);
    relayout();
}

void ListView::removeLast() {
    if (!m_items.empty()) removeItem(m_items.size() - 1);
}

void ListView::removeAll() {
    std::vector<Widget*> all;
    // The list is emptied first, so it holds no pointers to widgets while they are being released.
    all.swap(m_items);
    for (Widget* w : all)
        m_inner->removeChild(w);
    m_selected = -1;
    relayout();
}

Widget* ListView::item(std::size_t index) const {
    return index < m_items.size() ? m_items[index] : nullptr;
}

Widget* ListView::item(const std::string& name) const {
    for (Widget* w : m_items)
        if (w->name() == name) return w;
    return nullptr;
}

int ListView::indexOf(const Widget* item) const {
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

void ListView::relayout() {
    // Items that were removed from the container behind the list's back are forgotten.
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [this](Widget* w) { return w->parent() != m_inner; }),
                  m_items.end());
    Size view = contentSize();
    bool vertical = direction() != Direction::Horizontal;
    float total = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        Rect b = m_items[i]->bounds();
        // The margin goes between items, not before the first: three items 20 high with margin 5
        // make 70.
        total += (vertical ? b.size.height : b.size.width) + (i ? m_margin : 0);
    }
    Vec2 oldPos = m_inner->position();
    Size oldSize = m_inner->contentSize();
    // The container is at least as large as the view, so a short column can still start at the
    // view's top.
    Size in = vertical ? Size(view.width, std::max(view.height, total))
                       : Size(std::max(view.width, total), view.height);
    m_inner->setContentSize(in);
    float along = 0;
    for (Widget* w : m_items) {
        Rect b = w->bounds();
        // Move the item so its bounding box lands at its slot, whatever its anchor.
        Vec2 off = w->position() - b.origin;
        float x, y;
        if (vertical) {
            // y runs upwards, so the first item goes against the top edge. In a container 100
            // high, two items 20 high with margin 5 land at y 80 and 55.
            y = in.height - along - b.size.height;
            x = m_gravity == Gravity::Start ? 0
                : m_gravity == Gravity::End ? in.width - b.size.width
                                            : (in.width - b.size.width) / 2;
            along += b.size.height + m_margin;
        } else {
            x = along;
            y = m_gravity == Gravity::Start ? in.height - b.size.height
                : m_gravity == Gravity::End ? 0
                                            : (in.height - b.size.height) / 2;
            along += b.size.width + m_margin;
        }
        w->setPosition(Vec2(x, y) + off);
    }
    if (vertical) {
        // Keep what is at the top in view: the first layout shows the first item.
        float top = oldPos.y + oldSize.height;
        if (oldSize.height <= 0) top = view.height;
        // The lower limit shows the top of the container and 0 shows its bottom. With a view 100
        // high and a container at -100 that grows from 200 to 250, the old top is at 100, so the
        // new position is -150 and the first item stays in view.
        m_inner->setPosition(0, std::min(0.0f, std::max(top - in.height, view.height - in.height)));
    } else {
        // A row keeps its left edge instead, pulled back only where the container would leave a
        // gap at the right.
        m_inner->setPosition(std::min(0.0f, std::max(oldPos.x, view.width - in.width)), 0);
    }
}

void ListView::interceptTouch(TouchPhase phase, Widget* sender, Touch* t) {
    // Scrolling sees every phase, even those that the selection below ignores.
    ScrollView::interceptTouch(phase, sender, t);
    if (!touchEnabled() || phase == TouchPhase::Moved) return;
    if (phase == TouchPhase::Began) {
        // Several widgets of one item may claim the same touch: select once.
        if (m_selectTouch == t->id()) return;
        // The item is the list's direct item that holds the touched widget.
        Node* n = sender;
        // The climb ends at null when the sender is not inside the container, as when it is the
        // list itself; then nothing is selected.
        while (n && n->parent() != m_inner)
            n = n->parent();
        int index = n ? indexOf(dynamic_cast<Widget*>(n)) : -1;
        if (index < 0) return;
        m_selected = index;
        m_selectTouch = t->id();
        // Holds the list alive through the callback, which may drop the last other reference to
        // it.
        RefPtr<ListView> keep(this);
        if (m_select) m_select(this, Select::Start);
        return;
    }
    if (m_selectTouch != t->id()) return;
    // Ended and Cancelled both report End. The id is cleared first, so a callback that comes back
    // into the list finds no selection touch in progress.
    m_selectTouch = -1;
    RefPtr<ListView> keep(this);
    if (m_select) m_select(this, Select::End);
}

std::string ListView::describe() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "ListView %s items=%zu",
                  direction() == Direction::Horizontal ? "H" : "V", m_items.size());
    return buf;
}

}  // namespace engine::ui
