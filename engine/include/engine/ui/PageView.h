#pragma once

#include "engine/ui/ListView.h"

namespace engine::ui {

// Pages side by side, each the size of the view. A swipe past a fifth of the width (or a
// quick flick) turns one page; shorter drags settle back. The turn callback runs when a
// swipe or scrollToPage lands on a different page; setPage jumps silently.
class PageView : public ListView {
  public:
    using TurnFn = std::function<void(PageView* sender)>;

    static PageView* create(const Size& size);

    // A page of the view's size; children are placed in it by the caller.
    Layout* addPage();
    void addPage(Layout* page);
    std::size_t pageCount() const { return count(); }
    std::size_t page() const { return m_page; }
    void setPage(std::size_t index);
    void scrollToPage(std::size_t index, float seconds = 0.3f);
    void onTurn(TurnFn fn) { m_turn = std::move(fn); }

    std::string describe() const override;

  public:
    // Use create(); public only for make<>.
    PageView();

  protected:
    void gesture(TouchPhase phase, Widget* sender, Touch* touch) override;

  private:
    Vec2 pagePosition(std::size_t index) const;

    std::size_t m_page = 0;
    TurnFn m_turn;
};

}  // namespace engine::ui
