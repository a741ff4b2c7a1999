#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/Animation.h"
#include "engine/Sprite.h"

class CMyAnimation;
struct cJSON;

// A player's hero figure: on the board it stands on a road position facing one of four
// directions, with a name plate, a turn marker and a row of state icons; outside the board it
// plays its idle pose.
class CHero : public engine::Sprite {
  public:
    // Directions on the road.
    enum { DIR_NORTH = 1, DIR_SOUTH = 2, DIR_WEST = 3, DIR_EAST = 4 };
    // Picture keys.
    enum {
        KEY_ROOM_IDLE = 0,
        KEY_IDLE_FRONT = 1,
        KEY_IDLE_BACK = 2,
        KEY_RUN_FRONT = 3,
        KEY_RUN_BACK = 4
    };
    // Tag of the running picture loop (keys 1-4).
    static constexpr int kWalkTag = 6;
    static constexpr const char* kNamePlate = "NICKNAME";
    static constexpr const char* kStateList = "STATES";
    static constexpr const char* kTurnMarker = "TURN";

    struct Facing {
        int standing;
        int walking;
        bool mirrored;
    };
    // The picture keys and mirroring of a direction; an unknown one faces north.
    static Facing facing(int dir);
    // "cow", "rabbit", "pig", or "" for an unknown hero.
    static std::string prefixOf(int heroId);

    static CHero* create(int heroId, int sex);

    // Keys 1-4, the state list and the turn marker.
    void loadFightAction(bool unused);
    // Key 0 (the idle pose outside the board).
    void loadAvatarAction();
    void showAvatar();

    // Moves to the stand point of a road position of the current map; a position the map does
    // not have is logged and the hero stays.
    void setPos(int pos);
    void turnNorth() { turn(DIR_NORTH); }
    void turnSouth() { turn(DIR_SOUTH); }
    void turnWest() { turn(DIR_WEST); }
    void turnEast() { turn(DIR_EAST); }
    // Turns to a direction from the server; an unknown one faces north.
    void face(int dir);
    void readyWalk();
    void showIdle();
    // Ends a running walk at once: the hero stands on its last step and the walk's results
    // play now. A move that comes while walks run must not overtake their results.
    void finishWalk();
    // Walks the road positions of `steps` (an array) from where it stands: a turn where the
    // way bends, a move to each neighbour, a jump to a position that is not one. Then it
    // stands, hides its turn marker and calls `then`. A position the map does not have is
    // logged and skipped.
    void walk(const cJSON* steps, std::function<void()> then = {});
    // Where the hero stands on road position `pos`; nothing for a position not on the map.
    std::optional<engine::Vec2> standPoint(int pos) const;
    // A walk runs. A new walk first ends the running one: the hero stands on its last step
    // and its `then` runs, so no move's events are lost when the next move comes early.
    bool walking() const { return m_walking; }
    static constexpr int kWalkSeqTag = 8;
    static constexpr float kStepSecs = 0.4f;
    static constexpr float kJumpSecs = 0.618f;
    static constexpr float kJumpHeight = 256;

    // Name plate: avatar frame with the role's avatar and the nickname beside it.
    void setNickname(unsigned roleId, std::string nickname, std::string& avatar,
                     unsigned char opacity);
    void reveal(bool shown);
    void showTipSeatTurn();
    void hideTipSeatTurn();
    void showSelected();
    void hideSelected();

    // The NPC walking behind the hero. `setDir` turns it when the hero turns (may be empty).
    void attachNpc(engine::Node* npc, int npcId, int rounds,
                   std::function<void(int dir)> setDir = {});
    void eraseNpc(int rounds);
    void updateNpcPos();

    void addState(int state, int rounds, int seat);
    void delState(int state, int rounds, int seat);
    void inSleep();
    void inSWoon();
    void gameover(bool won);

    // The item name of a state icon: "8", or "10-3" for state 10 tied to seat 3.
    static std::string stateName(int state, int seat);

    void setStepCallback(std::function<void()> fn) { m_stepCallback = std::move(fn); }

    int heroId() const { return m_heroId; }
    int sex() const { return m_sex; }
    int pos() const { return m_pos; }
    int dir() const { return m_dir; }
    bool selected() const { return m_selected; }
    bool won() const { return m_won; }
    const std::string& prefix() const { return m_prefix; }
    engine::Node* stateList() const { return m_stateList; }
    CMyAnimation* turnMarker() const { return m_turnMarker; }
    engine::Node* npc() const { return m_npc; }
    // The picture key of the running loop, -1 when none runs.
    int runningKey() const { return m_runningKey; }

    std::string describe() const override;

    CHero();

  private:
    void turn(int dir);
    // Stops the loop and runs the picture of `key` forever.
    void runKey(int key);
    bool loadKey(int key, const char* pose, int lastFrame, float delay);
    void layoutStates();

    std::map<int, engine::RefPtr<engine::Animation>> m_actions;
    // Children of this hero; nulled when gameover takes them away.
    engine::Node* m_stateList = nullptr;
    engine::Node* m_namePlate = nullptr;
    CMyAnimation* m_turnMarker = nullptr;
    engine::Node* m_npc = nullptr;
    std::function<void(int)> m_npcDir;
    int m_sex = 0;
    int m_heroId = 0;
    int m_pos = 0;
    int m_dir = DIR_NORTH;
    bool m_selected = false;
    bool m_won = false;
    std::string m_prefix;
    std::function<void()> m_stepCallback;
    std::function<void()> m_walkThen;
    bool m_walking = false;
    int m_walkEndDir = 0;  // the facing a running walk ends with
    int m_runningKey = -1;
};
