#pragma once

#include <string>

#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"

namespace engine {
class Scene;
namespace ui {
class TextField;
}
}  // namespace engine

// Role creation for an account that has none: a nickname and a sex. The server creates the
// role; on success this scene replaces itself by the lobby.
class CreateRole : public engine::ui::Layout {
  public:
    static constexpr int kMinWidth = 4;
    static constexpr int kMaxWidth = 20;

    static engine::Scene* createScene();
    static CreateRole* create();

    bool init();
    void onClickItem(engine::ui::ListView* sender, engine::ui::ListView::Select event);
    void onOK();
    void update(float dt) override;

    // Display width of a UTF-8 name: ASCII and two-byte characters count 1, three- and
    // four-byte characters 2, stray bytes 0.
    static int nameWidth(const std::string& text);
    // 2 (female) for the first entry of the list, 1 (male) for the second.
    int selectedSex() const;

    CreateRole();

  private:
    engine::ui::TextField* m_nickname = nullptr;
    engine::ui::ListView* m_sexes = nullptr;
};
