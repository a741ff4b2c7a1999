#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/Ref.h"
#include "engine/Types.h"
#include "engine/ui/Layout.h"

namespace engine {
class Sprite;
class Touch;
class TouchListener;
namespace ui {
class Button;
class ListView;
class Text;
class Widget;
}  // namespace ui
}  // namespace engine

// The local player's hand: a strip of card slots at the bottom of the game scene. Prop cards
// (ids up to 10100) are held in counts; magics (above 10100) are held once and cool down after
// use. A card is aimed by dragging it onto the board, by a dice face or with the use button;
// the scene does the aiming and sends the ask through the callbacks below.
class PropCardPanel : public engine::ui::Layout {
  public:
    static constexpr const char* kName = "PROP_CARD_PANEL";
    static constexpr const char* kHandList = "HAND";
    static constexpr const char* kUseButton = "BTN_USE_CARD";
    static constexpr const char* kDicePanel = "ANY_DICE";
    static constexpr const char* kDragPicture = "DRAG_CARD";
    static constexpr const char* kSelectionMark = "SELECTED";
    static constexpr int kFirstMagic = 10100;
    static constexpr int kRemoteDice = 23;
    static constexpr int kLeap = 10201;
    // Seconds one turn of the cooling sweep takes.
    static constexpr float kSweepSeconds = 6;

    // How the scene aims a card while it is dragged, and confirms a use.
    struct Hooks {
        // Finger at `world` over the board: the target under it, or -1.
        std::function<int(int cardId, engine::Vec2 world, const engine::Touch* touch)> aim;
        // The card was let go over the board with that target, or a button named it.
        std::function<void(int cardId, int value)> use;
        // The board's scroll stops while a card is held.
        std::function<void(bool enabled)> scroll;
    };

    static PropCardPanel* create();
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    void addCard(int id, int count);
    void delCard(int id);
    void addMagic(int id);
    void coolMagic(int id, int rounds, bool start);
    // The whole hand at the first round turn: [[id, count], ...].
    void loadHand(const cJSON* cards);
    engine::Vec2 cardWorldPos(int index) const;
    void resetListItemSelected();

    // A card's name is drawn smaller when it is wider than `width`, so that it stays inside its
    // frame and off its neighbour.
    static void fitToWidth(engine::ui::Text* name, float width);

    // How a card is used, by id.
    static bool draggable(int id);
    static bool usedByButton(int id);

    const std::vector<std::pair<int, int>>& hand() const { return m_hand; }
    int count(int id) const;
    // The rounds a held magic still cools as its cover shows them; 0 when it is ready or not held.
    int cooling(int id) const;
    engine::ui::ListView* handList() const { return m_list; }
    engine::ui::Button* useButton() const { return m_useButton; }
    engine::ui::Widget* dicePanel() const { return m_dicePanel; }
    engine::Sprite* dragPicture() const { return m_drag; }
    bool dragging() const { return m_dragging; }
    bool selected() const { return m_selected; }
    int cardId() const { return m_cardId; }
    int target() const { return m_target; }

    // The hand's touches, public so that a test can drive a drag without the item press.
    void onClickItem(int index);
    bool onCardTouchBegan(engine::Touch* touch);
    void onCardTouchMoved(engine::Touch* touch);
    void onCardTouchEnded(engine::Touch* touch);
    void onBtnUseCard();
    void onBtnUseCardAnyDice(int face);

    std::string describe() const override { return "PropCardPanel"; }

    PropCardPanel();

  private:
    bool init();
    // The frame, the card's picture at `cardY` and its name: what both kinds of slot show.
    engine::ui::Widget* makeSlot(int id, const char* frame, float cardY);
    engine::ui::Widget* makeCardSlot(int id, int count);
    engine::ui::Widget* makeMagicSlot(int id);
    void setCountPicture(engine::ui::Widget* slot, int count);
    void onListItemSelected(int index);
    int indexOf(int id) const;
    bool insideShown(const engine::Node* node, engine::Vec2 world) const;

    Hooks m_hooks;
    engine::Size m_slot;
    engine::RefPtr<engine::Sprite> m_mark;  // moves from slot to slot
    engine::Sprite* m_drag = nullptr;
    engine::ui::Button* m_useButton = nullptr;
    engine::ui::Widget* m_dicePanel = nullptr;
    engine::ui::ListView* m_list = nullptr;
    std::vector<std::pair<int, int>> m_hand;
    bool m_dragging = false;
    bool m_onBoard = false;
    bool m_selected = false;
    int m_cardId = 0;
    int m_target = -1;
};
