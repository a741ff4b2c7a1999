#pragma once

#include <string>

#include "control/CUIMsg.h"
#include "engine/Layer.h"

namespace engine {
class Scene;
namespace ui {
class Button;
class CheckBox;
class PageView;
class Text;
class TextField;
class Widget;
}  // namespace ui
}  // namespace engine

// The custom-room dialog: one against one or two against two, unlimited or limited, one of
// the maps. OK asks the server for the room; once it exists this scene gives way to the room
// scene. Its layer has its origin at the centre of the screen.
class CreateRoom : public engine::Layer {
  public:
    static constexpr const char* kName = "CREATE_ROOM";
    static constexpr const char* k1v1 = "1V1";
    static constexpr const char* k2v2 = "2V2";
    static constexpr const char* kUnlimit = "UNLIMIT";
    static constexpr const char* kLimit = "LIMIT";
    static constexpr const char* kMaps = "MAPS";
    static constexpr const char* kMapTitle = "MAP_TITLE";
    static constexpr const char* kPageCounter = "PAGE_COUNTER";
    static constexpr const char* kOk = "OK";
    static constexpr const char* kClose = "CLOSE";
    static constexpr const char* kPassword = "PASSWORD";

    static engine::Scene* createScene();
    static CreateRoom* create();

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    void updateCheckBox(engine::ui::CheckBox* sender, bool selected);
    void onMapsPageTurn(engine::ui::PageView* sender);
    void onOK(engine::ui::Widget* sender);
    void onClose(engine::ui::Widget* sender);

    engine::ui::CheckBox* box1v1() const { return m_1v1; }
    engine::ui::CheckBox* box2v2() const { return m_2v2; }
    engine::ui::CheckBox* boxUnlimit() const { return m_unlimit; }
    engine::ui::CheckBox* boxLimit() const { return m_limit; }
    engine::ui::PageView* maps() const { return m_maps; }
    engine::ui::Text* mapTitle() const { return m_title; }
    engine::ui::Text* pageCounter() const { return m_counter; }
    engine::ui::TextField* password() const { return m_password; }

    std::string describe() const override { return "CreateRoom"; }

    CreateRoom();

  private:
    bool init();
    engine::ui::CheckBox* addBox(const char* name, const std::string& off, const std::string& on,
                                 float x, float y);
    // The other box of the radio pair `box` belongs to.
    engine::ui::CheckBox* partnerOf(engine::ui::CheckBox* box) const;

    engine::ui::CheckBox* m_1v1 = nullptr;
    engine::ui::CheckBox* m_2v2 = nullptr;
    engine::ui::CheckBox* m_unlimit = nullptr;
    engine::ui::CheckBox* m_limit = nullptr;
    engine::ui::PageView* m_maps = nullptr;
    engine::ui::Text* m_title = nullptr;
    engine::ui::Text* m_counter = nullptr;
    engine::ui::TextField* m_password = nullptr;
};
