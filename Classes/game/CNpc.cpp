/*
 * Builds a road figure from a fixed table and plays one of its two picture loops according to the
 * way it faces. create turns away ids the table does not cover, then init prepares both loops,
 * shows the first front picture and adds the name label. Nothing moves until setDir is called; it
 * stops the earlier loop by its tag and starts the one for the new direction.
 */
#include "game/CNpc.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/Animate.h"
#include "engine/Log.h"
#include "engine/RepeatForever.h"
#include "engine/ui/Text.h"

namespace {

constexpr float kFrameSecs = 0.1f;
constexpr int kNameSize = 14;
constexpr float kNameY = 9;

// Indexed by id minus kFirstId, so row order and row count must follow ids 1 to 13: id 5 reads row
// 4, Thunder. Rows with the same prefix twice use one set of pictures for both loops.
const CNpc::Kind kKinds[] = {
    {"luzhang.00", 2, "luzhang.00", 2, false, "Block"},
    {"equan.00", 3, "equan.00", 3, false, "Dog"},
    {"jiefei_front.00", 3, "jiefei_back.00", 3, false, "Robber"},
    {"xiaotou_front.00", 3, "xiaotou_back.00", 3, false, "Thief"},
    {"leishen_front.00", 3, "leishen_back.00", 3, true, "Thunder"},
    {"jianzhushen_front.00", 4, "jianzhushen_back.00", 4, true, "Builder"},
    {"qiongshen_front.00", 3, "qiongshen_back.00", 2, true, "Poverty"},
    {"caishen_front.00", 5, "caishen_back.00", 5, true, "Wealth"},
    {"shuaishen_front.00", 5, "shuaishen_back.00", 5, true, "Bad luck"},
    {"fushen_front.00", 4, "fushen_back.00", 4, true, "Fortune"},
    {"hutushen_front.00", 4, "hutushen_back.00", 4, true, "Muddle"},
    {"tudishen_front.00", 5, "tudishen_back.00", 5, true, "Land"},
    {"baoxiang.00", 2, "baoxiang.00", 2, false, "Chest"},
};

// Prefix "luzhang.00" with n 1 gives "luzhang.0001.png".
std::string npcFrame(const char* prefix, int n) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%02d.png", prefix, n);
    return name;
}

engine::Animation* loop(const char* prefix, int frames) {
    std::vector<std::string> names;
    for (int i = 1; i <= frames; ++i)
        names.push_back(npcFrame(prefix, i));
    return engine::Animation::createWithNames(names, kFrameSecs);
}

}  // namespace

CNpc::CNpc() = default;

const CNpc::Kind* CNpc::kind(int npcId) {
    if (npcId < kFirstId || npcId > kLastId) return nullptr;
    return &kKinds[npcId - kFirstId];
}

CNpc* CNpc::create(int npcId) {
    if (!validId(npcId)) {
        engine::log("npc: id %d is not one of 1-13, none made", npcId);
        return nullptr;
    }
    CNpc* npc = engine::make<CNpc>();
    npc->init(npcId);
    return npc;
}

bool CNpc::init(int npcId) {
    // Not checked for null here: create has already refused ids without a row.
    const Kind* k = kind(npcId);
    m_id = npcId;
    setAnchor(0.5f, 0);
    m_animations[ANI_FRONT] = loop(k->front, k->frontFrames);
    m_animations[ANI_BACK] = loop(k->back, k->backFrames);
    setFrame(npcFrame(k->front, 1));
    // A child keeps its own drawing when the figure is mirrored, so the name stays readable.
    engine::ui::Text* name = engine::ui::Text::create(k->name, kNameSize);
    name->setColor(engine::Rgb::white());
    name->setShadow(engine::Rgba(0, 0, 0, 255), engine::Vec2(1, -1));
    name->setPosition(contentSize().width / 2, kNameY);
    addChild(name, 1, "NAME");
    return true;
}

void CNpc::setDir(int dir) {
    stopActionsByTag(kLoopTag);
    m_dir = dir;
    // Two loops and a mirror cover four directions: 0 back, 1 back mirrored, 2 front mirrored, 3
    // front.
    const int which = (dir == 2 || dir == 3) ? ANI_FRONT : ANI_BACK;
    setFlipX(dir == 1 || dir == 2);
    // Stays -1 when the return below is taken, so running() reports no loop for a figure without
    // frames.
    m_running = -1;
    engine::Animation* anim = m_animations[which].get();
    if (!anim || anim->frameCount() == 0) return;
    engine::Action* forever = engine::RepeatForever::create(engine::Animate::create(anim));
    forever->setTag(kLoopTag);
    runAction(forever);
    m_running = which;
}

std::string CNpc::describe() const {
    return "CNpc " + std::to_string(m_id);
}
