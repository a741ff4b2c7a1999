#pragma once

#include <string>

#include "engine/Node.h"
#include "engine/ui/TextField.h"

// Renames the own role with the rename card (item 902): a new name of 4 to 10 display units
// (an ASCII or two-byte character counts 1, a wider one 2) without listed words.
class NameMdfPanel : public engine::Node {
  public:
    static constexpr const char* kName = "NAME_MDF";
    static constexpr int kRenameCard = 902;
    static constexpr int kMinUnits = 4;
    static constexpr int kMaxUnits = 10;

    static NameMdfPanel* create();
    bool init();
    void onModify();
    void onCloseDlg();

    // The display width of a name over its UTF-8 bytes.
    static int nameUnits(const std::string& text);

    engine::ui::TextField* input() const { return m_input; }

    NameMdfPanel();

  private:
    engine::ui::TextField* m_input = nullptr;
};
