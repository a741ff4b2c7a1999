/*
 * Builds the strip once, then redraws it from the values handed to updatev. init creates the texts
 * and the separate clock box and keeps pointers to the three texts that change. The game clock has
 * no timer of its own: it gains a second when the turn's countdown stands at a multiple of 60, so
 * updatev has to run once per frame. setGameSecs overwrites that count, and later frames go on
 * from the new value.
 */
#include "game/CRoundStatus.h"

#include <cstdio>

#include "config/CGameCfg.h"
#include "engine/Director.h"
#include "engine/ui/Text.h"

using engine::ui::Text;

namespace {

constexpr float kWidth = 368;
constexpr float kHeight = 48;
constexpr float kBoxWidth = 80;
constexpr int kTextSize = 28;
constexpr uint8_t kShade = 128;

Text* text(const std::string& s, float x, engine::ui::HAlign align) {
    Text* t = Text::create(s, kTextSize);
    t->setColor(engine::Rgb::white());
    t->setAlign(align, engine::ui::VAlign::Center);
    t->setAnchor(align == engine::ui::HAlign::Center ? 0.5f : 0.0f, 0.5f);
    t->setPosition(x, kHeight / 2);
    return t;
}

// Two ints of up to 11 characters each, the colon and the closing null make 24, the size of the
// buffer.
std::string pair(int high, int low) {
    char s[24];
    std::snprintf(s, sizeof s, "%02d:%02d", high, low);
    return s;
}

// Texts are drawn again only when they change.
void show(Text* t, const std::string& s) {
    if (t->string() != s) t->setString(s);
}

}  // namespace

CRoundStatus::CRoundStatus() : ColorLayer(engine::Rgba(0, 0, 0, kShade), kWidth, kHeight) {}

CRoundStatus* CRoundStatus::create() {
    CRoundStatus* status = engine::make<CRoundStatus>();
    return status->init() ? status : nullptr;
}

bool CRoundStatus::init() {
    const engine::Size vis = engine::Director::getInstance()->visibleSize();
    setPosition((vis.width - kWidth) / 2, vis.height - kHeight);
    const CGameCfg* cfg = CGameCfg::instance();
    using engine::ui::HAlign;
    addChild(text(cfg->nameText("round_info_word#1"), 16, HAlign::Left));
    m_round = text("0", 80, HAlign::Center);
    m_round->setColor(engine::Rgb::green());
    addChild(m_round, 0, kRound);
    addChild(text(cfg->nameText("round_info_word#2"), 112, HAlign::Left));
    addChild(text(cfg->nameText("round_info_word#3"), 176, HAlign::Left));
    m_turnClock = text("00:00", 274, HAlign::Left);
    addChild(m_turnClock, 0, kTurnClock);

    // The game clock's box sits at the screen's left edge, level with the strip; as a child it
    // is placed in the strip's space.
    engine::ColorLayer* box =
        engine::ColorLayer::create(engine::Rgba(0, 0, 0, kShade), kBoxWidth, kHeight);
    // Needs the strip's own position set first: with a visible width of 960 the strip starts at
    // 296, so the box goes to -296.
    box->setPosition(-position().x, 0);
    addChild(box, 0, kGameClockBox);
    m_gameClock = text("00:00", kBoxWidth / 2, HAlign::Center);
    box->addChild(m_gameClock, 0, kGameClock);
    return true;
}

void CRoundStatus::updatev(int round, int countdown, int gameMode) {
    if (round != m_shownRound) {
        m_round->setString(std::to_string(round));
        m_shownRound = round;
    }
    // A turn that has run out leaves both clocks as they are and adds nothing to the game seconds.
    if (countdown <= 0) return;
    // Whole seconds, then the frames left over: 125 shows as 02:05.
    show(m_turnClock, pair(countdown / 60, countdown % 60));
    if (countdown % 60 == 0) ++m_gameSecs;
    if (gameMode == kTimedMode) {
        // In this mode the clock stops at 10:00. It turns red from 580 seconds on, and nothing
        // here sets the colour back.
        if (m_gameSecs > kTimedLimit) m_gameSecs = kTimedLimit;
        if (kTimedLimit - m_gameSecs <= kRedFrom) m_gameClock->setColor(engine::Rgb::red());
    }
    show(m_gameClock, pair(m_gameSecs / 60, m_gameSecs % 60));
}
