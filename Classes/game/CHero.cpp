/*
 * Drives a hero sprite: which picture loop it plays, where it stands, and the nodes hung on it.
 * Loading fills a map from picture key to animation; turning maps a direction to a key and a
 * mirror flag, and one looping action under a fixed tag plays that key. The name plate, state row,
 * turn marker, NPC and effects are children placed from the hero's content size, so a frame has to
 * be set before they are laid out. Loading for the board must come before any state is added,
 * because it creates the state row. The end of the game strips all children but the name plate and
 * clears the pointers to them.
 */
#include "game/CHero.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Actions.h"
#include "engine/Log.h"
#include "engine/ui/Text.h"
#include "game/CAvatarLoader.h"
#include "game/CMyAnimation.h"
#include "game/CRoundsLabel.h"

namespace {

constexpr float kStateItem = 32;
constexpr float kStateGap = 8;
constexpr float kFrameSide = 36;
// Above the hero, bottom up: name plate, state list, turn marker.
constexpr float kPlateY = 4;
// Offsets stack from the top of the picture: the plate fills 4 to 40, the states start at 4 + 36 +
// 6 = 46, and the marker sits at 46 + 32 + 30 = 108.
constexpr float kStatesY = kPlateY + kFrameSide + 6;
constexpr float kMarkerY = kStatesY + kStateItem + 30;

}  // namespace

CHero::CHero() = default;

// Two drawn views serve four directions: front for south and west, back for north and east, with
// west and east mirrored. An unknown direction falls through to north.
CHero::Facing CHero::facing(int dir) {
    switch (dir) {
        case DIR_SOUTH:
            return {KEY_IDLE_FRONT, KEY_RUN_FRONT, false};
        case DIR_WEST:
            return {KEY_IDLE_FRONT, KEY_RUN_FRONT, true};
        case DIR_EAST:
            return {KEY_IDLE_BACK, KEY_RUN_BACK, true};
        case DIR_NORTH:
        default:
            return {KEY_IDLE_BACK, KEY_RUN_BACK, false};
    }
}

std::string CHero::prefixOf(int heroId) {
    switch (heroId) {
        case 101:
            return "cow";
        case 102:
            return "rabbit";
        case 103:
            return "pig";
        default:
            return "";
    }
}

// Only state 10 carries the seat in its name, so several seats can each have their own icon of it.
// Any other state has one icon whatever the seat.
std::string CHero::stateName(int state, int seat) {
    if (state == 10) return "10-" + std::to_string(seat);
    return std::to_string(state);
}

CHero* CHero::create(int heroId, int sex) {
    auto* hero = engine::make<CHero>();
    hero->m_heroId = heroId;
    hero->m_sex = sex;
    hero->m_prefix = prefixOf(heroId);
    // The anchor is the middle of the bottom edge, so setPosition puts the hero's feet on the
    // stand point.
    hero->setAnchor(0.5f, 0);
    return hero;
}

// Frames run from 0 to lastFrame inclusive, so lastFrame 15 asks for 16 pictures, such as
// "cow_idle_front.0.png" to "cow_idle_front.15.png".
bool CHero::loadKey(int key, const char* pose, int lastFrame, float delay) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(lastFrame) + 1);
    char name[96];
    for (int i = 0; i <= lastFrame; ++i) {
        std::snprintf(name, sizeof name, "%s_%s.%d.png", m_prefix.c_str(), pose, i);
        names.emplace_back(name);
    }
    engine::Animation* anim = engine::Animation::createWithNames(names, delay);
    if (!anim || anim->frameCount() == 0) {
        engine::log("hero %d: no frames for %s", m_heroId, pose);
        // Dropping an older entry keeps the map free of stale or empty animations; runKey then
        // finds nothing for this key and plays no loop.
        m_actions.erase(key);
        return false;
    }
    m_actions[key] = anim;
    return true;
}

void CHero::loadFightAction(bool /*unused*/) {
    loadKey(KEY_IDLE_FRONT, "idle_front", 15, 0.06f);
    loadKey(KEY_IDLE_BACK, "idle_back", 15, 0.06f);
    loadKey(KEY_RUN_FRONT, "run_front", 16, 0.032f);
    loadKey(KEY_RUN_BACK, "run_back", 16, 0.032f);
    char first[96];
    std::snprintf(first, sizeof first, "%s_idle_front.0.png", m_prefix.c_str());
    // The first idle frame gives the sprite its size, which the positions below are computed from.
    setFrame(first);

    const engine::Size size = contentSize();
    // A second call reloads the animations but keeps an existing state row and marker, so icons
    // already shown survive.
    if (!m_stateList) {
        m_stateList = engine::Node::create();
        m_stateList->setAnchor(0.5f, 0);
        m_stateList->setContentSize(0, kStateItem);
        m_stateList->setPosition(size.width / 2, size.height + kStatesY);
        addChild(m_stateList, 0, kStateList);
    }
    if (!m_turnMarker) {
        CMyAnimation* marker = CMyAnimation::create(CMyAnimation::ANI_TIP_TURN, 0, nullptr);
        // Without its frames the effect would remove itself once started and leave the member
        // pointing at a freed node: the hero then goes without a marker.
        if (!marker->loop()) {
            engine::log("hero %d: no turn marker (its animation is not loaded)", m_heroId);
            return;
        }
        m_turnMarker = marker;
        m_turnMarker->setVisible(false);
        m_turnMarker->setPosition(size.width / 2, size.height + kMarkerY);
        addChild(m_turnMarker, 0, kTurnMarker);
        // The marker starts while hidden; showing and hiding it later only switch its visibility.
        m_turnMarker->start();
    }
}

void CHero::loadAvatarAction() {
    loadKey(KEY_ROOM_IDLE, "room_idle", m_heroId == 101 ? 256 : 128, 0.042f);
    char first[96];
    std::snprintf(first, sizeof first, "%s_room_idle.0.png", m_prefix.c_str());
    setFrame(first);
}

void CHero::showAvatar() {
    // The room idle frames are loaded on first use, and again on a later call if that load failed.
    if (!m_actions.count(KEY_ROOM_IDLE)) loadAvatarAction();
    runKey(KEY_ROOM_IDLE);
}

// The old loop is stopped before the lookup, so a key that was not loaded leaves the hero on a
// still picture with m_runningKey at -1.
void CHero::runKey(int key) {
    stopActionsByTag(kWalkTag);
    m_runningKey = -1;
    auto it = m_actions.find(key);
    if (it == m_actions.end()) return;
    engine::Action* loop = engine::RepeatForever::create(engine::Animate::create(it->second.get()));
    loop->setTag(kWalkTag);
    runAction(loop);
    m_runningKey = key;
}

// The stand point is the centre of the road cell plus the configured offset of this hero; a hero
// without an entry uses the default CfgOffset.
std::optional<engine::Vec2> CHero::standPoint(int pos) const {
    const std::optional<engine::Vec2> centre = CGameControl::instance()->roadGridPos(pos);
    if (!centre) return std::nullopt;
    CfgOffset offset;
    const auto& offsets = CGameCfg::instance()->heroOffsets();
    auto it = offsets.find(m_heroId);
    if (it != offsets.end()) offset = it->second;
    return engine::Vec2(centre->x + offset.x, centre->y + offset.y);
}

void CHero::setPos(int pos) {
    const std::optional<engine::Vec2> at = standPoint(pos);
    if (!at) {
        engine::log("hero %d: stays where it is", m_heroId);
        return;
    }
    // m_pos changes only once the stand point is known, so it never names a position that was
    // refused here.
    m_pos = pos;
    setPosition(*at);
}

// m_dir is stored first because updateNpcPos reads it. The step callback runs after the hero has
// its new picture but before the NPC is moved to its new side.
void CHero::turn(int dir) {
    m_dir = dir;
    const Facing f = facing(dir);
    runKey(f.walking);
    setFlipX(f.mirrored);
    if (m_stepCallback) m_stepCallback();
    updateNpcPos();
}

void CHero::face(int dir) {
    // The range test relies on the directions being the consecutive values 1 to 4; 0 or 5 becomes
    // north, so m_dir stays a real direction.
    turn(dir >= DIR_NORTH && dir <= DIR_EAST ? dir : DIR_NORTH);
}

// Restarts the walking loop for the present direction without the step callback or the NPC update
// that a turn brings.
void CHero::readyWalk() {
    const Facing f = facing(m_dir);
    runKey(f.walking);
    setFlipX(f.mirrored);
}

void CHero::showIdle() {
    const Facing f = facing(m_dir);
    runKey(f.standing);
    setFlipX(f.mirrored);
}

void CHero::setNickname(unsigned roleId, std::string nickname, std::string& avatar,
                        unsigned char opacity) {
    // The old plate goes first, so setting the nickname again replaces it instead of stacking a
    // second one.
    if (m_namePlate) {
        removeChild(m_namePlate);
        m_namePlate = nullptr;
    }
    engine::Node* plate = engine::Node::create();
    engine::Sprite* frame = engine::Sprite::fromFrame("empty36.png");
    frame->setName("FRAME");
    frame->setAnchor(0, 0.5f);
    frame->setPosition(0, kFrameSide / 2);
    plate->addChild(frame);

    engine::ui::Text* name = engine::ui::Text::create(nickname, 20);
    name->setColor(engine::Rgb::white());
    name->setShadow(engine::Rgba(0, 0, 0, 255), engine::Vec2(1, -1));
    name->setAlign(engine::ui::HAlign::Left, engine::ui::VAlign::Center);
    name->setAnchor(0, 0.5f);
    name->setPosition(kFrameSide + 4, kFrameSide / 2);
    plate->addChild(name, 0, "NAME");

    // The width is the 36 frame, a gap of 4 and the text: a name 60 wide gives 100. With the
    // anchor at its middle, the plate stays centred over the hero for any name length.
    plate->setContentSize(kFrameSide + 4 + name->contentSize().width, kFrameSide);
    plate->setAnchor(0.5f, 0);
    plate->setPosition(contentSize().width / 2, contentSize().height + kPlateY);
    addChild(plate, 1, kNamePlate);
    m_namePlate = plate;

    CAvatarLoader::show(roleId, avatar, frame, opacity, plate);
}

void CHero::reveal(bool shown) {
    setVisible(shown);
}

void CHero::showTipSeatTurn() {
    if (m_turnMarker) m_turnMarker->setVisible(true);
}

void CHero::hideTipSeatTurn() {
    if (m_turnMarker) m_turnMarker->setVisible(false);
}

void CHero::showSelected() {
    // Both the flag and the child are checked, so a mark that has gone from the children is made
    // again while a present one is not doubled.
    if (m_selected && child("SELECTED")) return;
    engine::Sprite* mark = engine::Sprite::fromFrame("tip_hero.png");
    mark->setPosition(contentSize().width / 2, contentSize().height / 2);
    addChild(mark, 100, "SELECTED");
    m_selected = true;
}

void CHero::hideSelected() {
    removeChild("SELECTED");
    m_selected = false;
}

// A hero has at most one NPC: the former one is removed even when the new one is null, which makes
// a null NPC a plain detach. updateNpcPos comes after both members are set, so the NPC is placed
// and turned at once.
void CHero::attachNpc(engine::Node* npc, int npcId, int rounds, std::function<void(int)> setDir) {
    if (m_npc) {
        removeChild(m_npc);
        m_npc = nullptr;
        m_npcDir = nullptr;
    }
    if (!npc) return;
    npc->setScale(1);
    CRoundsLabel::set(npc, rounds);
    addChild(npc);
    m_npc = npc;
    m_npcDir = std::move(setDir);
    updateNpcPos();
    // NPC 11 also puts state 8 on the hero for the same rounds, and addState starts the sleep
    // effect with it.
    if (npcId == 11) addState(8, rounds, 0);
}

// With rounds left only the label changes; below 1 the NPC and its turning callback go together.
void CHero::eraseNpc(int rounds) {
    if (!m_npc) return;
    if (rounds < 1) {
        removeChild(m_npc);
        m_npc = nullptr;
        m_npcDir = nullptr;
        return;
    }
    CRoundsLabel::set(m_npc, rounds);
}

// Offsets are from the hero's feet at (w / 2, 0). A shift of 50 by 25 is the distance between the
// centres of two adjoining 100 by 50 map cells, so the NPC is set one cell away, on a side that
// depends on the direction.
void CHero::updateNpcPos() {
    if (!m_npc) return;
    const float w = contentSize().width;
    switch (m_dir) {
        case DIR_NORTH:
            m_npc->setPosition(w / 2 + 50, -25);
            break;
        case DIR_SOUTH:
            m_npc->setPosition(w / 2 - 50, 25);
            break;
        case DIR_WEST:
            m_npc->setPosition(w / 2 + 50, 25);
            break;
        default:
            m_npc->setPosition(w / 2 - 50, -25);
            break;
    }
    if (m_npcDir) m_npcDir(m_dir);
}

void CHero::layoutStates() {
    if (!m_stateList) return;
    const auto& items = m_stateList->children();
    float x = 0;
    for (engine::Node* item : items) {
        item->setAnchor(0, 0);
        item->setPosition(x, 0);
        x += kStateItem + kStateGap;
    }
    const float n = static_cast<float>(items.size());
    // The last icon has no gap after it: three icons give 40 * 3 - 8 = 112. An empty row gets 0
    // rather than -8. The row is anchored at its middle, so the new width recentres it over the
    // hero.
    m_stateList->setContentSize(n > 0 ? (kStateItem + kStateGap) * n - kStateGap : 0, kStateItem);
}

void CHero::addState(int state, int rounds, int seat) {
    if (!m_stateList) {
        engine::log("hero %d: state %d after the game or before the board, ignored", m_heroId,
                    state);
        return;
    }
    const std::string name = stateName(state, seat);
    // A state already shown only gets its new rounds; it keeps its place in the row and does not
    // restart an effect.
    if (engine::Node* item = m_stateList->child(name)) {
        CRoundsLabel::set(item, rounds);
        return;
    }
    // State 8 uses "seat_state8.png", while state 10 of seat 3 uses "seat_state10_seat3.png".
    std::string picture = "seat_state" + std::to_string(state);
    if (state == 10) picture += "_seat" + std::to_string(seat);
    picture += ".png";
    engine::Sprite* icon = engine::Sprite::fromFrame(picture);
    CRoundsLabel::attach(icon, rounds);
    icon->setName(name);
    // Appended in the order they come: equal z keeps the order of addition.
    m_stateList->addChild(icon);
    layoutStates();
    if (state == 8) inSleep();
}

// The seat must match the one given to addState for state 10, or the icon is not found and nothing
// happens. One round or more updates the label; fewer removes the icon and closes the gap.
void CHero::delState(int state, int rounds, int seat) {
    if (!m_stateList) return;
    engine::Node* item = m_stateList->child(stateName(state, seat));
    if (!item) return;
    if (rounds >= 1) {
        CRoundsLabel::set(item, rounds);
        return;
    }
    m_stateList->removeChild(item);
    layoutStates();
    // The sleep and swoon effects are children of the hero, not of the icon, so they would stay on
    // after the icon if not removed by name.
    if (state == 8)
        removeChild("SLEEP");
    else if (state == 1)
        removeChild("PRISON");
    else if (state == 7)
        removeChild("SWOON");
}

void CHero::inSleep() {
    // addState and outside callers can both ask for the effect; the name check keeps it to one.
    if (child("SLEEP")) return;
    CMyAnimation* sleep = CMyAnimation::create(CMyAnimation::ANI_SLEEP, 0, nullptr);
    sleep->setPosition(contentSize().width / 2, contentSize().height * 2 / 3);
    addChild(sleep, 0, "SLEEP");
    sleep->start();
}

void CHero::inSWoon() {
    CMyAnimation* swoon = CMyAnimation::create(CMyAnimation::ANI_SWOON, 0, nullptr);
    swoon->setScale(1.5f);
    swoon->setPosition(contentSize().width / 2, contentSize().height * 2 / 3);
    addChild(swoon, 0, "SWOON");
    swoon->start();
}

void CHero::gameover(bool won) {
    // The children to remove are collected first, since removing them while walking children()
    // would change the list under the loop.
    std::vector<engine::Node*> doomed;
    for (engine::Node* c : children())
        if (c != m_namePlate) doomed.push_back(c);
    for (engine::Node* c : doomed)
        removeChild(c);
    // Later state, turn and NPC events find nothing rather than a freed node.
    m_stateList = nullptr;
    m_turnMarker = nullptr;
    m_npc = nullptr;
    m_npcDir = nullptr;
    m_selected = false;
    m_won = won;
    CMyAnimation* end = CMyAnimation::create(
        won ? CMyAnimation::ANI_SEAT_WIN : CMyAnimation::ANI_SEAT_LOSE, 0, nullptr);
    end->setAnchor(0.5f, 0);
    // The result effect stands on the top edge of the picture. It is added after the clearing, so
    // it is not swept away with the rest.
    end->setPosition(contentSize().width / 2, contentSize().height);
    addChild(end, 0, "GAMEOVER");
    end->start();
}

std::string CHero::describe() const {
    return "CHero " + std::to_string(m_heroId) + " dir " + std::to_string(m_dir) + " " +
           Sprite::describe();
}
