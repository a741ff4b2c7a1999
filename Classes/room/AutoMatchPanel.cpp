/*
 * Shows a panel with the match type, a running clock and a close button. create builds the
 * children through init; after that showAutoMatchSecs finds the panel by name under its owner and
 * calls tick, which adds one frame per call and turns the count into seconds. Time is thus counted
 * in calls, so showAutoMatchSecs has to be called once per frame for the clock to keep pace.
 */
#include "room/AutoMatchPanel.h"

#include <cstdio>
#include <limits>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

using engine::Size;
using engine::Vec2;

namespace {

const char* labelKey(int autotype) {
    switch (autotype) {
        case 1:
            return "auto_1x1";
        case 2:
            return "auto_2x2";
        default:
            return "auto_team";
    }
}

}  // namespace

AutoMatchPanel::AutoMatchPanel() = default;

AutoMatchPanel* AutoMatchPanel::create(int autotype) {
    AutoMatchPanel* panel = engine::make<AutoMatchPanel>();
    return panel->init(autotype) ? panel : nullptr;
}

bool AutoMatchPanel::init(int autotype) {
    m_autotype = autotype;
    setName(kName);
    setBackground("match_panel.png");
    // The panel takes its own taps, so none reaches the scene behind it.
    setTouchEnabled(true);
    const Size bs = contentSize();
    const Size vis = engine::Director::getInstance()->visibleSize();
    setAnchor(0.5f, 0.5f);
    // With the centre anchor, half a height short of vis.height puts the panel's edge exactly on
    // it.
    setPosition(vis.width / 2, vis.height - bs.height / 2);
    const Vec2 centre(bs.width / 2, bs.height / 2);

    m_close = engine::ui::Button::create("btn_close_match.png", "btn_close_match_on.png");
    m_close->setAnchor(1, 1);
    m_close->setPosition(centre + Vec2(bs.width / 2 - 8, bs.height / 2));
    // Every press asks again; the panel waits for the answer.
    m_close->onClick(
        [](engine::ui::Widget*) { CGameControl::instance()->sendFastMatchAsk(0, true); });
    addChild(m_close, 1, kClose);

    auto* label = engine::ui::Text::create(CGameCfg::instance()->nameText(labelKey(autotype)), 28);
    label->setColor(engine::Rgb::white());
    label->setAlign(engine::ui::HAlign::Center, engine::ui::VAlign::Center);
    label->setAnchor(0.5f, 0.5f);
    label->setPosition(centre + Vec2(0, 16));
    addChild(label, 1, kLabel);

    m_secs = engine::ui::Text::create("00:00", 28);
    m_secs->setColor(engine::Rgb::white());
    m_secs->setAlign(engine::ui::HAlign::Center, engine::ui::VAlign::Center);
    m_secs->setAnchor(0.5f, 0.5f);
    m_secs->setPosition(centre + Vec2(0, -20));
    addChild(m_secs, 1, kSecs);
    m_frames = 1;
    return true;
}

std::string AutoMatchPanel::clockText(int seconds) {
    if (seconds < 0) seconds = 0;
    // Room for every minute count an int of seconds can hold.
    char buf[16];
    // Minutes do not roll over into hours: 75 gives 01:15 and 3600 gives 60:00.
    std::snprintf(buf, sizeof buf, "%02d:%02d", seconds / 60, seconds % 60);
    return buf;
}

void AutoMatchPanel::tick() {
    // The count stays at the maximum once there, as signed overflow is undefined.
    if (m_frames < std::numeric_limits<int>::max()) ++m_frames;
    const double interval = engine::Director::getInstance()->frameInterval();
    int fps = interval > 0 ? static_cast<int>(1.0 / interval) : 0;
    // An interval of zero, or one longer than a second, leaves 0 here, which would divide by zero
    // below.
    if (fps < 1) fps = 1;
    // At 60 frames a second, counts 1 to 59 give second 0 and count 60 gives second 1.
    const std::string text = clockText(m_frames / fps);
    if (m_secs->string() != text) m_secs->setString(text);
}

void AutoMatchPanel::showAutoMatchSecs(engine::Node* owner) {
    if (!owner) return;
    // With no child of that name, or one of another type, the cast gives null and nothing happens.
    if (auto* panel = dynamic_cast<AutoMatchPanel*>(owner->child(kName))) panel->tick();
}
