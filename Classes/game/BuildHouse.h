#pragma once

#include <string>

#include "engine/Node.h"

namespace engine {
class Sprite;
namespace ui {
class Button;
class CheckBox;
class ListView;
}  // namespace ui
}  // namespace engine

// What to build on an own empty lot: a normal house, or the lot size's special one (a chain
// store on 1x1, a hotel on 2x2; a 3x3 lot has only the normal house). It stands at the centre
// of the screen and takes every touch while it is open; OK sends the choice and closes it.
class BuildHouse : public engine::Node {
  public:
    static constexpr const char* kName = "SELECT_HOUSE";
    static constexpr int kZOrder = 100;
    static constexpr const char* kOk = "BTN_OK";
    static constexpr const char* kTip = "TIP";
    static constexpr const char* kList = "OPTIONS";
    static constexpr const char* kOption = "OPTION";  // + option number

    // Null (logged) for a size kind other than 100, 200, 300.
    static BuildHouse* create(int sizeKind);

    // The option pictures of a size kind, option 0 first.
    static int optionCount(int sizeKind);
    static std::string optionPicture(int sizeKind, int option);

    void loadHouseTip();
    void updateCheckBox(engine::ui::CheckBox* sender);
    void onBuildHouse();

    int sizeKind() const { return m_sizeKind; }
    int chosen() const { return m_chosen; }
    engine::ui::CheckBox* option(int index) const;
    engine::Sprite* tip() const { return m_tip; }
    engine::ui::Button* okButton() const { return m_ok; }

    std::string describe() const override { return "BuildHouse"; }

    BuildHouse();

  private:
    bool init(int sizeKind);

    int m_sizeKind = 100;
    int m_chosen = 0;
    engine::Sprite* m_tip = nullptr;
    engine::ui::Button* m_ok = nullptr;
    engine::ui::ListView* m_list = nullptr;
};
