#pragma once

#include <vector>

#include "engine/ui/ScrollView.h"

namespace engine::ui {

// A scroll view that lays its items out in a row or a column, `margin` apart. Item i starts at
// the sum of the earlier items' sizes plus i margins; a vertical list fills from the top, a
// horizontal one from the left; across the list items are centred unless told otherwise.
// Layout is redone on every push, insert and remove (relayout() after resizing an item).
// A touch on a touch-enabled item, or on a touch-enabled widget inside one, selects that item:
// the list reports Start on press and End on release (always as a pair), before the touched
// widget's own click and before other listeners on the list.
class ListView : public ScrollView {
  public:
    enum class Select { Start, End };
    enum class Gravity { Start, Center, End };
    using SelectFn = std::function<void(ListView* sender, Select phase)>;

    static ListView* create();
    static ListView* create(const Size& size);

    // Vertical or Horizontal.
    void setDirection(Direction d);
    void setMargin(float m);
    float margin() const { return m_margin; }
    // Across the list: Start is the left of a column or the top of a row.
    void setGravity(Gravity g);

    void pushBack(Widget* item);
    void insert(Widget* item, std::size_t index);
    void removeItem(std::size_t index);
    void removeLast();
    void removeAll();
    Widget* item(std::size_t index) const;
    // The first item with that name, or nullptr.
    Widget* item(const std::string& name) const;
    const std::vector<Widget*>& items() const { return m_items; }
    std::size_t count() const { return m_items.size(); }
    // -1 when the widget is not an item.
    int indexOf(const Widget* item) const;
    // The item last touched, or -1.
    int selectedIndex() const { return m_selected; }
    void onSelect(SelectFn fn) { m_select = std::move(fn); }
    void relayout();
    void setContentSize(const Size& s) override;
    using Node::setContentSize;

    std::string describe() const override;

  public:
    // Use create(); public only for make<>.
    ListView();

  protected:
    void interceptTouch(TouchPhase phase, Widget* sender, Touch* touch) override;

  private:
    std::vector<Widget*> m_items;  // children of the inner container
    float m_margin = 0;
    Gravity m_gravity = Gravity::Center;
    int m_selected = -1;
    int m_selectTouch = -1;
    SelectFn m_select;
};

}  // namespace engine::ui
