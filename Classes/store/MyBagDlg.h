#pragma once

#include <string>

#include "lobby/CommonDlg.h"

namespace engine {
class Sprite;
namespace ui {
class ListView;
class Text;
class Widget;
}  // namespace ui
}  // namespace engine

// The bag: a row per item the role holds (dice and domains to put on, consumables to use),
// the three slots of the hero, die and domain in use with their luck and cash, and the role's
// totals. The lobby calls updateEquipment and eraseItem when a use-item answer arrives.
class MyBagDlg : public CommonDlg {
  public:
    static constexpr const char* kItem = "ITEM";
    static constexpr const char* kNum = "NUM";
    static constexpr const char* kButton = "BTN";
    static constexpr int kHorn = 901;
    static constexpr int kRenameCard = 902;

    static MyBagDlg* create();

    bool init();
    void loadItems();
    void updateEquipment(int itemid, int lastItemid);
    // Takes `count` from the row of `itemid`; removes the row at fewer than one.
    void eraseItem(int itemid, int count);
    void updateProperty();
    void onUseItem(engine::ui::Widget* sender);

    engine::ui::ListView* bagList() const { return m_list; }
    // The row whose item frame is tagged `itemid`, or null.
    engine::ui::Widget* row(int itemid) const;
    engine::Sprite* slot(int category) const;
    engine::ui::Text* slotLuck(int category) const;
    engine::ui::Text* slotCash(int category) const;
    engine::ui::Text* totalLuck() const { return m_totalLuck; }
    engine::ui::Text* totalCash() const { return m_totalCash; }

    std::string describe() const override { return "MyBagDlg"; }

    MyBagDlg();

  private:
    void addRow(int itemid, int count);
    // The rename panel inside the bag, once.
    void openRenamePanel();

    struct Slot {
        engine::Sprite* picture = nullptr;
        engine::ui::Text* luck = nullptr;
        engine::ui::Text* cash = nullptr;
    };
    Slot m_slots[3];  // hero, die, domain
    engine::ui::Text* m_totalLuck = nullptr;
    engine::ui::Text* m_totalCash = nullptr;
    engine::ui::ListView* m_list = nullptr;
};
