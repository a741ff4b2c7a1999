#pragma once

#include "lobby/CommonDlg.h"

class CRole;

namespace engine::ui {
class CheckBox;
class ListView;
}  // namespace engine::ui

// The hero dialog: every hero of the configuration, owned or not, in a list on the left and
// the one picked shown in detail on the right. It opens on the hero shown last.
class MyHeroDlg : public CommonDlg {
  public:
    static constexpr const char* kDetail = "HERO";

    static MyHeroDlg* create();

    bool init();
    void loadHero(const CRole& role);
    void onClickHero(engine::ui::CheckBox* box);

    engine::ui::ListView* heroList() const { return m_list; }
    // The hero shown last by any hero dialog of this run; 0 before the first.
    static int lastHeroid() { return m_lastHeroid; }
    static void resetLastHeroid() { m_lastHeroid = 0; }

    std::string describe() const override { return "MyHeroDlg"; }

    MyHeroDlg();

  private:
    engine::ui::ListView* m_list = nullptr;
    static int m_lastHeroid;
};
