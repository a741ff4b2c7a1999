#pragma once

#include <map>

#include "engine/Animation.h"
#include "engine/Sprite.h"

// A figure that stands on the road or walks behind a hero: a roadblock, a dog, a robber, a
// thief, one of the eight gods or a treasure chest. Ids 1-13 as the game events name them.
class CNpc : public engine::Sprite {
  public:
    static constexpr int kFirstId = 1;
    static constexpr int kLastId = 13;
    // Picture loops, tagged so that turning stops only them.
    enum { ANI_FRONT = 0, ANI_BACK = 1 };
    static constexpr int kLoopTag = 7;

    struct Kind {
        const char* front;  // frame prefix; "%02d.png" follows
        int frontFrames;
        const char* back;
        int backFrames;
        bool attaches;     // a meeting puts it behind the hero
        const char* name;  // written under the figure, never mirrored with it
    };
    // The kind of an id, null outside 1-13.
    static const Kind* kind(int npcId);
    static bool validId(int npcId) { return kind(npcId) != nullptr; }

    // Null (logged) for an id outside 1-13.
    static CNpc* create(int npcId);

    // Front loop facing south or west, the back one otherwise; mirrored facing north or south.
    void setDir(int dir);

    int npcId() const { return m_id; }
    int dir() const { return m_dir; }
    // The loop running, -1 when none.
    int running() const { return m_running; }

    std::string describe() const override;

    CNpc();

  private:
    bool init(int npcId);

    std::map<int, engine::RefPtr<engine::Animation>> m_animations;
    int m_id = 0;
    int m_dir = 0;
    int m_running = -1;
};
