#include "game/CNpc.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/Animate.h"
#include "engine/Log.h"
#include "engine/RepeatForever.h"

namespace {

constexpr float kFrameSecs = 0.1f;

const CNpc::Kind kKinds[] = {
    {"luzhang.00", 2, "luzhang.00", 2, false},
    {"equan.00", 3, "equan.00", 3, false},
    {"jiefei_front.00", 3, "jiefei_back.00", 3, false},
    {"xiaotou_front.00", 3, "xiaotou_back.00", 3, false},
    {"leishen_front.00", 3, "leishen_back.00", 3, true},
    {"jianzhushen_front.00", 4, "jianzhushen_back.00", 4, true},
    {"qiongshen_front.00", 3, "qiongshen_back.00", 2, true},
    {"caishen_front.00", 5, "caishen_back.00", 5, true},
    {"shuaishen_front.00", 5, "shuaishen_back.00", 5, true},
    {"fushen_front.00", 4, "fushen_back.00", 4, true},
    {"hutushen_front.00", 4, "hutushen_back.00", 4, true},
    {"tudishen_front.00", 5, "tudishen_back.00", 5, true},
    {"baoxiang.00", 2, "baoxiang.00", 2, false},
};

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
    const Kind* k = kind(npcId);
    m_id = npcId;
    setAnchor(0.5f, 0);
    m_animations[ANI_FRONT] = loop(k->front, k->frontFrames);
    m_animations[ANI_BACK] = loop(k->back, k->backFrames);
    setFrame(npcFrame(k->front, 1));
    return true;
}

void CNpc::setDir(int dir) {
    stopActionsByTag(kLoopTag);
    m_dir = dir;
    const int which = (dir == 2 || dir == 3) ? ANI_FRONT : ANI_BACK;
    setFlipX(dir == 1 || dir == 2);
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
