/*
 * Plays the game's effects, each a sprite that removes itself, loops, or stays on its last look.
 * create() hands the kind to init(), which sets the first picture, adds child sprites and queues
 * actions; nothing moves until start() runs that queue. Frame animations come from a table shared
 * by the effects, so loadGameScenePlist() must have filled it before an effect that needs one is
 * created. The text tip copies a shared label that is built on first use, and unloadAll() drops
 * both.
 */
#include "game/CMyAnimation.h"

#include <cstdio>

#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/SpriteFrameCache.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

namespace {

constexpr float kTipMargin = 16;  // the text tip's clear edge on either side

// Built on first use and shared by the whole class; the references held here keep the animations
// loaded until unloadAll().
std::map<int, engine::RefPtr<engine::Animation>>& table() {
    static std::map<int, engine::RefPtr<engine::Animation>> rows;
    return rows;
}

engine::RefPtr<engine::ui::Text>& tipText() {
    static engine::RefPtr<engine::ui::Text> text;
    return text;
}

}  // namespace

CMyAnimation::CMyAnimation() = default;

// The result of init() is not passed on. A kind that failed before queuing anything still comes
// back as a node, and start() then simply removes it.
CMyAnimation* CMyAnimation::create(int kind, int value, const char* text) {
    auto* effect = engine::make<CMyAnimation>();
    effect->init(kind, value, text);
    return effect;
}

// Null is accepted and dropped, since animate() gives null for an animation that is not loaded.
void CMyAnimation::addAction(engine::Action* action) {
    if (action) m_actions.emplace_back(action);
}

void CMyAnimation::start() {
    if (m_loop) {
        // A looping effect runs its first action alone. RepeatForever never ends, so nothing could
        // follow it in a sequence, and the effect stays until its owner removes it.
        if (!m_actions.empty()) runAction(m_actions.front().get());
        return;
    }
    std::vector<engine::Action*> steps;
    for (auto& a : m_actions)
        steps.push_back(a.get());
    // Removal is the last step of the sequence, so the queued actions alone decide how long an
    // effect lives. With m_keep it is left out and the node remains as the last action left it.
    if (!m_keep) steps.push_back(engine::RemoveSelf::create());
    if (!steps.empty()) runAction(engine::Sequence::create(steps));
}

void CMyAnimation::loadData() {
    engine::ui::Text* text = engine::ui::Text::create("", 36);
    text->setAlign(engine::ui::HAlign::Center, engine::ui::VAlign::Center);
    text->setColor(engine::Rgb::green());
    text->setShadow(engine::Rgba(0, 0, 0, 255), engine::Vec2(1, -1));
    tipText() = text;
}

// Builds the label again after unloadAll(). Callers must copy it, because changes to the template
// would show in later tips.
engine::ui::Text* CMyAnimation::tipTemplate() {
    if (!tipText()) loadData();
    return tipText().get();
}

void CMyAnimation::addTip(const char* text) {
    setFrame("tip_txt_bg.png");
    // Lets a second call replace the words instead of laying them over the old ones.
    removeChild("TEXT");
    engine::ui::Text* label = tipTemplate()->copy();
    label->setString(text ? text : "");
    label->setPosition(contentSize().width / 2, contentSize().height / 2);
    // A long line (two nicknames and an amount) is drawn smaller rather than past the edges.
    const float room = contentSize().width - 2 * kTipMargin;
    const float drawn = label->contentSize().width * label->scale();
    // With a background 400 wide the room is 368; a line drawn 460 wide is scaled by 368 / 460 =
    // 0.8. A line that fits keeps its scale.
    if (room > 0 && drawn > room) label->setScale(label->scale() * room / drawn);
    addChild(label, 1, "TEXT");
}

engine::Animation* CMyAnimation::animation(int id) {
    // Looked up with find(), because operator[] would leave an empty row behind for an unknown id.
    auto it = table().find(id);
    return it == table().end() ? nullptr : it->second.get();
}

// Frames count from 01 with two digits added to the prefix: "win00" with 10 frames reads
// "win0001.png" to "win0010.png".
bool CMyAnimation::loadXAnimation(int id, const std::string& prefix, int frames, float delay) {
    std::vector<std::string> names;
    for (int i = 1; i <= frames; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d", i);
        names.push_back(prefix + number + ".png");
    }
    engine::Animation* anim = engine::Animation::createWithNames(names, delay);
    if (!anim || anim->frameCount() == 0) {
        engine::log("effect animation %d: no frames \"%s01.png\"", id, prefix.c_str());
        // An earlier animation under this id goes too, so after a failed load the id counts as not
        // loaded.
        table().erase(id);
        return false;
    }
    table()[id] = anim;
    return true;
}

void CMyAnimation::loadGameScenePlist() {
    int id = ANI_ON_SEAT_FIRST;
    for (int owner = 0; owner < 4; ++owner) {
        for (int n = 1; n <= 3; ++n) {
            std::string prefix = "on_seat" + std::to_string(owner) + "_house_" + std::to_string(n) +
                                 "x" + std::to_string(n) + ".00";
            // The id moves on even when a load fails, which keeps the later seats and sizes on the
            // numbers CHouse::onHouse() works out. Seat 1 with size 2x2 is ANI_ON_SEAT_FIRST + 4.
            loadXAnimation(id++, prefix, 19, 0.06f);
        }
    }
    struct Row {
        int id;
        const char* prefix;
        int frames;
        float delay;
    };
    // One pass lasts frames times delay: the house-up row takes 26 * 0.08 = 2.08 seconds. The
    // prefixes end differently because the picture names do, so the zeros and dots in them matter.
    static const Row rows[] = {
        {ANI_HOUSE_UP, "house_up00", 26, 0.08f},
        {ANI_HOUSE_DOWN, "house_down.00", 6, 0.1f},
        {ANI_GOT_CARD, "gotcard.00", 12, 0.06f},
        {ANI_WIN, "win00", 10, 0.15f},
        {ANI_LOSE, "lose00", 10, 0.15f},
        {ANI_TIP_TURN, "tip_turn_", 4, 0.2f},
        {ANI_TORNADO, "longjuanfeng.00", 4, 0.3f},
        {ANI_ANGEL_GLOW, "angle_ef.00", 5, 0.3f},
        {ANI_SWOON, "seat_swoon00", 44, 0.06f},
        {ANI_SLEEP, "seat_sleep00", 6, 0.1f},
        {ANI_SEAT_WIN, "seat_over_win.00", 8, 0.1f},
        {ANI_SEAT_LOSE, "seat_over_lose.00", 15, 0.1f},
        {ANI_ITEM_FIRE, "item_fire_", 10, 0.1f},
        {ANI_STREET_CLOSED, "chafeng.00", 6, 0.3f},
        {ANI_PRISON, "on_prison00", 10, 0.1f},
        {ANI_MY_TURN, "myturn00", 10, 0.1f},
        {ANI_PRICE_UP, "priceup.00", 9, 0.1f},
        {ANI_FREE_SHIELD, "free_shield_", 11, 0.1f},
    };
    for (const Row& r : rows)
        loadXAnimation(r.id, r.prefix, r.frames, r.delay);
}

// Besides showing the picture, this gives the node the size by which children are placed. Once it
// returns true, animate() for the same id does not give null, which the casts and reversed() calls
// in init() rely on.
bool CMyAnimation::showFirstFrame(int id) {
    engine::Animation* anim = animation(id);
    if (!anim) {
        engine::log("effect %d: animation %d is not loaded", m_kind, id);
        return false;
    }
    setSpriteFrame(anim->frame(0), anim->frameName(0));
    return true;
}

engine::Action* CMyAnimation::animate(int id, bool keepLast) const {
    engine::Animation* anim = animation(id);
    return anim ? engine::Animate::create(anim, keepLast) : nullptr;
}

// The position counts in the parent's space, so it is the screen's centre only under a parent that
// starts at the screen's corner. A setPosition() after create() overrides it.
void CMyAnimation::placeAtScreenCentre() {
    engine::Size vs = engine::Director::getInstance()->visibleSize();
    setPosition(vs.width / 2, vs.height / 2);
}

bool CMyAnimation::init(int kind, int value, const char* text) {
    using namespace engine;
    m_kind = kind;
    const std::string words = text ? text : "";

    // For these numbers the kind is itself the animation id: 20-27 loop, 30 and 31 stay on their
    // last frame, and the others play once and go.
    if ((kind >= 1 && kind <= 17) || (kind >= 20 && kind <= 27) || kind == 30 || kind == 31) {
        if (!showFirstFrame(kind)) return false;
        if (kind >= 20 && kind <= 27) {
            addAction(RepeatForever::create(animate(kind)));
            setLoop();
        } else if (kind == 30 || kind == 31) {
            addAction(animate(kind, true));
            setKeep();
        } else {
            addAction(animate(kind, true));
        }
        return true;
    }

    switch (kind) {
        case kNews:
        case kNpcPicture: {
            setFrame("pic_bg.png");
            std::string name =
                (kind == kNews ? "pic_news_" : "pic_npc_") + std::to_string(value) + ".png";
            Sprite* picture = Sprite::fromFrame(name);
            picture->setName("PIC");
            picture->setPosition(contentSize().width / 2, contentSize().height / 2);
            addChild(picture);
            placeAtScreenCentre();
            // Two seconds still and one fading, so the picture is removed after three.
            addAction(Delay::create(2.0f));
            addAction(FadeOut::create(1.0f));
            return true;
        }
        case kLaunchLogo:
            setFrame("launch_logo.png");
            addAction(FadeTo::create(2.0f, 100));
            return true;
        case kLoading:
            setFrame("normal_loading.png");
            addAction(RepeatForever::create(RotateBy::create(2.0f, 360)));
            setLoop();
            return true;
        case kYourTurn:
            if (!showFirstFrame(ANI_MY_TURN)) return false;
            // The point at 70 percent of the width lands on the centre, so most of the picture
            // lies to its left.
            setAnchor(0.7f, 0.5f);
            placeAtScreenCentre();
            // Keeping the last frame matters here: the 10 frames take one second and the picture
            // must still be there during the second one.
            addAction(animate(ANI_MY_TURN, true));
            addAction(Delay::create(1.0f));
            return true;
        case kPriceUp:
        case kPriceDown: {
            const bool up = kind == kPriceUp;
            if (!showFirstFrame(ANI_PRICE_UP)) return false;
            Sprite* arrow = Sprite::fromFrame("price_arrow.png");
            arrow->setName("ARROW");
            arrow->setPosition(contentSize().width / 2, contentSize().height / 2);
            if (!up) arrow->setRotation(180);
            addChild(arrow);
            // Twice the arrow's height: an arrow 40 high travels 80 up for a rise, or 80 down for
            // a fall.
            const float rise = arrow->contentSize().height * 2 * (up ? 1 : -1);
            RefPtr<Sprite> moving(arrow);
            auto* forward = static_cast<Animate*>(animate(ANI_PRICE_UP, true));
            Action* play = up ? forward : forward->reversed();
            // The three run together and the longest sets the end. CallFunc finishes at once and
            // the 9 frames take 0.9 seconds, so without the 1.2 second delay the effect would be
            // removed before the arrow's one-second move is over.
            addAction(Spawn::create({play, CallFunc::create([moving, rise] {
                                         moving->runAction(MoveBy::create(1.0f, Vec2(0, rise)));
                                     }),
                                     Delay::create(1.2f)}));
            return true;
        }
        case kAngel: {
            if (!showFirstFrame(ANI_ANGEL_GLOW)) return false;
            Sprite* angel = Sprite::fromFrame("angle.png");
            angel->setName("ANGEL");
            angel->setPosition(150, 150);
            addChild(angel);
            addAction(RepeatForever::create(animate(ANI_ANGEL_GLOW)));
            setLoop();
            return true;
        }
        case kPrisonLeft: {
            if (!showFirstFrame(ANI_PRISON)) return false;
            // Leaving prison is the prison animation played backwards.
            auto* play = static_cast<Animate*>(animate(ANI_PRISON, true));
            addAction(play->reversed());
            return true;
        }
        case kShield: {
            if (!showFirstFrame(ANI_FREE_SHIELD)) return false;
            Sprite* shield = Sprite::fromFrame("free_shield.png");
            shield->setName("SHIELD");
            shield->setPosition(contentSize().width / 2, contentSize().height / 2);
            addChild(shield);
            addAction(RepeatForever::create(animate(ANI_FREE_SHIELD)));
            setLoop();
            return true;
        }
        case kCash: {
            setTexture("img/game/ico_cash.png");
            setAnchor(1, 0);
            // Zero counts with the losses: 50 shows "+50" in green, 0 shows "0" in red, and -50
            // brings its own minus sign.
            const bool gain = value >= 1;
            auto* number =
                ui::Text::create(gain ? "+" + std::to_string(value) : std::to_string(value), 48);
            number->setColor(gain ? Rgb::green() : Rgb::red());
            number->setGlow(Rgb::black());
            // The icon hangs by its right corner and the number starts at its right edge, so the
            // effect's position is where the two meet.
            number->setAnchor(0, 0.5f);
            number->setPosition(contentSize().width, contentSize().height / 2);
            addChild(number, 0, "VALUE");
            addAction(MoveBy::create(0.5f, Vec2(0, 30)));
            addAction(FadeOut::create(1.0f));
            return true;
        }
        case kHotelStay: {
            setFrame("rnd_stay_hotel_bg.png");
            placeAtScreenCentre();
            if (value < 0 || value > kMaxStayRounds) {
                engine::log("hotel stay of %d rounds shown as %d", value,
                            value < 0 ? 0 : kMaxStayRounds);
                value = value < 0 ? 0 : kMaxStayRounds;
            }
            // The five extra pictures make even a short stay roll. For 3 rounds there are 8
            // pictures, and the last, index 7, is number 7 % 5 + 1 = 3.
            const int count = value + 5;
            auto* reel = ui::Layout::create(Size(kReelWidth, kReelHeight));
            reel->setClip(true);
            reel->setAnchor(0.5f, 0.5f);
            reel->setPosition(100, 85);
            addChild(reel, 0, "STAY_ROUNDS");
            // First picture on top; the reel scrolls up until the last one shows.
            Node* strip = Node::create();
            strip->setContentSize(kReelWidth, kReelHeight * static_cast<float>(count));
            for (int i = 0; i < count; ++i) {
                Sprite* num =
                    Sprite::fromFrame("rnd_stay_hotel_num" + std::to_string(i % 5 + 1) + ".png");
                num->setAnchor(0, 0);
                num->setPosition(0, kReelHeight * static_cast<float>(count - 1 - i));
                strip->addChild(num);
            }
            // Starts below the window by all but one picture, which puts index 0 in view; moving
            // to y = 0 brings the last one there.
            strip->setPosition(0, kReelHeight - strip->contentSize().height);
            reel->addChild(strip, 0, "STRIP");
            const float roll = static_cast<float>(value) * 0.4f + 2.0f;
            RefPtr<Node> moving(strip);
            addAction(Delay::create(0.1f));
            addAction(CallFunc::create(
                [moving, roll] { moving->runAction(MoveTo::create(roll, Vec2(0, 0))); }));
            // Must outlast the roll, which runs on the strip and not in this queue. For 3 rounds
            // the roll takes 3.2 seconds and this wait 3.7, leaving the result in view for half a
            // second.
            addAction(Delay::create(static_cast<float>(value) * 0.4f + 2.5f));
            return true;
        }
        case kTextTip: {
            // Comes before the move is built, because the rise is four times the height of the
            // background set in there.
            addTip(words.c_str());
            placeAtScreenCentre();
            addAction(MoveBy::create(2.0f, Vec2(0, 4 * contentSize().height)));
            addAction(FadeTo::create(0.3f, 64));
            return true;
        }
        case kDoublePrice:
            setFrame("double_price.png");
            addAction(RotateBy::create(2.0f, 360));
            // One turn and then it stays; CHouse::doublePrice() gives it a name by which it can be
            // taken off.
            setKeep();
            return true;
        default:
            break;
    }
    return false;
}

std::string CMyAnimation::describe() const {
    return "CMyAnimation kind " + std::to_string(m_kind) + " " + Sprite::describe();
}

// Afterwards frame effects fail in showFirstFrame() until loadGameScenePlist() runs again, while
// the tip label comes back by itself.
void CMyAnimation::unloadAll() {
    table().clear();
    tipText().reset();
}
