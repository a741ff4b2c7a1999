#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/Action.h"
#include "engine/Animation.h"
#include "engine/Sprite.h"

namespace engine::ui {
class Text;
}

// One-shot and looping effects and the floating text tip. An effect is made by kind, added to
// a parent and then started; unless kept or looping it removes itself when its actions end.
class CMyAnimation : public engine::Sprite {
  public:
    // Rows of the animation table.
    enum ANIMATION_ID {
        ANI_ON_SEAT_FIRST = 1,  // 1..12: owner 0-3 x size 1-3
        ANI_ON_SEAT_LAST = 12,
        ANI_HOUSE_UP = 13,
        ANI_HOUSE_DOWN = 14,
        ANI_GOT_CARD = 15,
        ANI_WIN = 16,
        ANI_LOSE = 17,
        ANI_TIP_TURN = 20,
        ANI_TORNADO = 21,
        ANI_ANGEL_GLOW = 22,
        ANI_SWOON = 23,
        ANI_SLEEP = 24,
        ANI_SEAT_WIN = 25,
        ANI_SEAT_LOSE = 26,
        ANI_ITEM_FIRE = 27,
        ANI_STREET_CLOSED = 30,
        ANI_PRISON = 31,
        ANI_MY_TURN = 40,
        ANI_PRICE_UP = 41,
        ANI_FREE_SHIELD = 46,
    };

    // Effect kinds that are not rows of the table.
    static constexpr int kNews = 34;
    static constexpr int kNpcPicture = 35;
    static constexpr int kLaunchLogo = 37;
    static constexpr int kLoading = 38;
    static constexpr int kCash = 39;
    static constexpr int kYourTurn = 40;
    static constexpr int kPriceUp = 41;
    static constexpr int kPriceDown = 42;
    static constexpr int kHotelStay = 43;
    static constexpr int kAngel = 44;
    static constexpr int kPrisonLeft = 45;
    static constexpr int kShield = 46;
    static constexpr int kDoublePrice = 47;
    static constexpr int kTextTip = 48;

    // Hotel stay reel.
    static constexpr float kReelWidth = 64;
    static constexpr float kReelHeight = 106;
    // A longer stay from the server is shown as this many rounds.
    static constexpr int kMaxStayRounds = 99;

    // An effect of `kind`, not started. `value` and `text` are read by the kinds that use them;
    // text may be null.
    static CMyAnimation* create(int kind, int value, const char* text);

    void addAction(engine::Action* action);
    void setKeep() { m_keep = true; }
    void setLoop() { m_loop = true; }
    bool keep() const { return m_keep; }
    bool loop() const { return m_loop; }
    int kind() const { return m_kind; }
    std::size_t actionCount() const { return m_actions.size(); }
    // Shows a copy of the text tip template with `text` on the tip background.
    void addTip(const char* text);
    // Runs the effect: a looping one its first action, any other all of them in order, followed
    // by its own removal unless kept.
    void start();

    // One row of the animation table: frames prefix + "01".."NN" + ".png". False (and logged)
    // when none of the frames exists.
    static bool loadXAnimation(int id, const std::string& prefix, int frames, float delay);
    // The whole table, once the effect atlases are in the frame cache.
    static void loadGameScenePlist();
    // The text tip template.
    static void loadData();
    // The template (built on first use when loadData has not run).
    static engine::ui::Text* tipTemplate();
    // A row of the table, or null when it was not loaded.
    static engine::Animation* animation(int id);
    // Forgets the table and the template (tests that start over).
    static void unloadAll();

    std::string describe() const override;

    CMyAnimation();

  private:
    bool init(int kind, int value, const char* text);
    // Shows frame 0 of a table row; false when the row is missing.
    bool showFirstFrame(int id);
    engine::Action* animate(int id, bool keepLast = false) const;
    void placeAtScreenCentre();

    int m_kind = 0;
    bool m_keep = false;
    bool m_loop = false;
    std::vector<engine::RefPtr<engine::Action>> m_actions;
};
