#pragma once

#include <map>

#include "engine/ui/CheckBox.h"
#include "engine/ui/ListView.h"
#include "lobby/CommonDlg.h"

// The guide book: an index of sections on the left and the chosen section's page on the right,
// every text from guide.json. A missing text reads as "" and a missing list as empty.
class GuideDlg : public CommonDlg {
  public:
    static constexpr int kSections = 7;

    static GuideDlg* create();
    bool init();
    void loadItems();
    void onClickItem(engine::ui::CheckBox* sender);
    // Hides every page and shows page `id`.
    void displayOp(int id);
    void showIntro();
    void showGMaps();
    void showCards();
    void showMagic();
    void showNPC();
    void showEvent();
    void showPItem();

    engine::ui::ListView* index() const { return m_index; }
    // The page of section `id`, once built.
    engine::ui::ListView* page(int id) const;

    GuideDlg();

  private:
    // A new page for section `id`, under a title bar with `title` and `desc`.
    engine::ui::ListView* newPage(int id, const std::string& title, const std::string& desc);
    // A row: `picture` in `frame`, then the name and the text.
    void addRow(engine::ui::ListView* page, const std::string& frame, const std::string& picture,
                const std::string& name, const std::string& text);

    engine::ui::ListView* m_index = nullptr;
    std::map<int, engine::ui::ListView*> m_pages;
};
