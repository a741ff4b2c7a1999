/*
 * Shows the sign-in cycle as a grid of day cells with rewards, and sends the sign-in request. init
 * derives two things from the last sign-in time and the current time: how many cells carry a pass
 * mark, through passedDays, and whether the button is enabled, through signedToday. Both compare
 * local midnights, so the calendar day counts and not the hours between. A tap sends the request
 * but marks no cell; that is left to a call of showPassDay.
 */
#include "lobby/SignInPanel.h"

#include <string>
#include <vector>

#include "config/CGameCfg.h"
#include "config/TextFormat.h"
#include "control/CGameControl.h"
#include "engine/ColorLayer.h"
#include "engine/Log.h"
#include "engine/ui/Text.h"

using engine::Size;
using engine::Sprite;
using engine::ui::Text;

namespace {

constexpr float kGap = 8;
constexpr float kCellsLeft = 24;
constexpr float kCellsTop = 440;
constexpr size_t kLabelBytes = 15;
constexpr int64_t kDaySecs = 86400;
constexpr const char* kPass = "PASS";

}  // namespace

SignInPanel::SignInPanel() = default;

SignInPanel* SignInPanel::create(int count, int64_t lastTime, int64_t now) {
    SignInPanel* p = engine::make<SignInPanel>();
    return p->init(count, lastTime, now) ? p : nullptr;
}

// Takes the local time of day off the timestamp: at 14:30:15 that is 50400 + 1800 + 15 = 52215
// seconds. If the conversion fails, the time comes back unchanged.
int64_t SignInPanel::midnight(int64_t t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm local{};
    if (!localtime_r(&tt, &local)) return t;
    return t - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

bool SignInPanel::signedToday(int64_t lastTime, int64_t now) {
    return midnight(lastTime) == midnight(now);
}

// With a count of 3, a sign-in today or yesterday gives 3, and one two days ago gives 0 because
// the run is broken. Today is tested first so that a full cycle of kDays stays marked for the rest
// of its last day; the day after, it gives 0 and a new cycle begins.
int SignInPanel::passedDays(int count, int64_t lastTime, int64_t now) {
    if (signedToday(lastTime, now)) return count;
    if (midnight(now) - midnight(lastTime) > kDaySecs) return 0;
    return count == kDays ? 0 : count;
}

bool SignInPanel::init(int count, int64_t lastTime, int64_t now) {
    if (!initFrame(64, true)) return false;
    setName("SIGNIN");
    Sprite* panel = background();
    const Size ps = panel->contentSize();
    const bool today = signedToday(lastTime, now);
    const int marked = passedDays(count, lastTime, now);
    const std::vector<int> rewards = CGameCfg::instance()->signins();
    const std::string dayText = CGameCfg::instance()->nameText("signin_day");

    Sprite* title = Sprite::fromFrame("signin_title.png");
    // The middle of three columns 150 wide with two gaps: 24 + (450 + 16) / 2 = 257. The cells
    // below use their picture's real width, so a picture of another width needs a change here and
    // at the button.
    title->setPosition(kCellsLeft + (3 * 150 + 2 * kGap) / 2, ps.height - 30);
    panel->addChild(title, 1, "TITLE");

    for (int i = 0; i < kDays; ++i) {
        const int d = i + 1;
        Sprite* c = Sprite::fromFrame("signin_day.png");
        const Size cs = c->contentSize();
        const int col = i % 3;
        const int row = i / 3;
        c->setAnchor(0, 1);
        // Cells fill from left to right and downwards: i = 4 is column 1, row 1, one cell and one
        // gap right of kCellsLeft and below kCellsTop. The anchor makes this point the cell's
        // top-left corner.
        c->setPosition(kCellsLeft + col * (cs.width + kGap), kCellsTop - row * (cs.height + kGap));
        c->setName("DAY_" + std::to_string(d));
        panel->addChild(c, 1);
        m_days[i] = c;

        Text* label = Text::create(utf8Cut(fillText(dayText, {d}), kLabelBytes), 24);
        label->setName("LABEL");
        label->setColor(engine::Rgb::white());
        label->setAnchor(0.5f, 1);
        label->setPosition(cs.width / 2, cs.height - 8);
        c->addChild(label, 1);

        Sprite* golds = Sprite::fromFrame("signin_golds" + std::to_string(d) + ".png");
        golds->setPosition(cs.width / 2, cs.height / 2);
        c->addChild(golds, 1, "GOLDS");

        // A list shorter than the cycle leaves the day's reward blank.
        const std::string reward =
            i < static_cast<int>(rewards.size()) ? std::to_string(rewards[i]) : std::string();
        Text* value = Text::create(reward, 32);
        value->setName("REWARD");
        value->setColor(engine::Rgb::white());
        value->setGlow(engine::Rgb::black());
        value->setAnchor(0.5f, 0);
        value->setPosition(cs.width / 2, 16);
        c->addChild(value, 1);

        if (d <= marked) showPassDay(i);
    }

    m_button = engine::ui::Button::create("signin_btngot_e.png", "", "signin_btngot_d.png");
    m_button->setName(kButton);
    m_button->setPosition(kCellsLeft + (3 * 150 + 2 * kGap) / 2, 50);
    m_button->onClick([this](engine::ui::Widget*) {
        // Disabled before sending, so that repeated taps do not send the request again.
        m_button->setEnabled(false);
        CGameControl::instance()->sendSignInAsk();
    });
    m_button->setEnabled(!today);
    panel->addChild(m_button, 1);

    engine::ColorLayer* box =
        engine::ColorLayer::create(engine::Rgba(255, 255, 255, 255), 314, 400);
    box->setOpacity(48);
    box->setName("TIP_BOX");
    // Sits 12 from the panel's right edge and is centred vertically: a panel 560 high leaves 80
    // above and below.
    box->setPosition(ps.width - 314 - 12, (ps.height - 400) / 2);
    panel->addChild(box, 1);
    Text* tip = Text::create(CGameCfg::instance()->nameText("signin_tip"), 22);
    tip->setName("TIP");
    tip->setColor(engine::Rgb::green());
    tip->setAlign(engine::ui::HAlign::Left, engine::ui::VAlign::Top);
    tip->setBox(Size(300, 360));
    tip->setAnchor(0, 1);
    // The text box of 300 by 360 leaves a margin of 7 at the sides and 20 at the top and bottom of
    // the 314 by 400 box.
    tip->setPosition(7, 400 - 20);
    box->addChild(tip, 1);
    return true;
}

// Takes an index from 0, while the log shows the day from 1. Marking a cell twice is harmless, as
// a cell that already has a pass mark is left as it is.
void SignInPanel::showPassDay(int cell) {
    if (cell < 0 || cell >= kDays) {
        engine::log("sign-in: no day cell %d to mark", cell + 1);
        return;
    }
    Sprite* c = m_days[cell];
    if (!c || c->child(kPass)) return;
    const Size cs = c->contentSize();
    // One node holds both the shade and the tick, so the mark is found under a single name. It is
    // added at order 5, above the cell's label, coins and reward at 1.
    engine::Node* mark = engine::Node::create();
    engine::ColorLayer* dark =
        engine::ColorLayer::create(engine::Rgba(0, 0, 0, 255), cs.width - 4, cs.height - 4);
    dark->setOpacity(160);
    dark->setPosition(2, 2);
    mark->addChild(dark, 0, "DARK");
    Sprite* tick = Sprite::fromFrame("signin_pass.png");
    tick->setPosition(cs.width / 2, cs.height / 2);
    mark->addChild(tick, 1, "TICK");
    c->addChild(mark, 5, kPass);
}

// The mark in the cell is itself the record of a passed day; no separate flag has to be kept in
// step. An index out of range gives false.
bool SignInPanel::passed(int i) const {
    return i >= 0 && i < kDays && m_days[i] && m_days[i]->child(kPass);
}
