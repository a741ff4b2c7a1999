#pragma once

#include <map>
#include <string>

#include "engine/Animation.h"
#include "engine/Sprite.h"

namespace engine {
class Touch;
}

// The dice of a seat. The local seat's dice rests in the bottom-right corner; at its turn it
// shakes until touched, then flies to the centre of the screen and asks for the throw. The
// server's answer (a round turn) makes it show the number of steps, then go back to rest.
// Another seat's move shows a dice of its own that removes itself after showing the face.
class CDice : public engine::Sprite {
  public:
    static constexpr const char* kFace = "FACE";
    static constexpr int kShake = 0;
    static constexpr int kPresent = 1;
    // Highest face a dice has; more steps show this one.
    static constexpr int kMaxFace = 6;
    static constexpr float kThrowSecs = 0.5f;
    static constexpr float kPresentPause = 0.2f;

    // A dice of the item id `diceId` (0 for the plain one), disabled, at rest in the corner.
    static CDice* create(int diceId);

    // Stops everything, shows the resting picture in the corner, hides the face.
    void reset();
    // The face of `steps` (capped at 6; for 0 there is none and the picture stays) with the dice
    // `diceId` (0: this one's own), then back to rest, or away when `other` is true.
    void present(int steps, int diceId, bool other);
    // Disabled, flies to the centre, then asks for the throw.
    void doThrow();
    // Throws when enabled and the touch falls on the dice; true when it did.
    bool onTouchDice(engine::Touch* touch);
    void diceCmd();
    // Enabled and shaking: the local seat's turn.
    void shake();

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    int diceId() const { return m_diceId; }
    engine::Sprite* face() const { return m_face; }
    // Frame names of the resting picture and of a face.
    static std::string readyFrame(int diceId);
    static std::string faceFrame(int diceId, int n);

    std::string describe() const override;

    CDice();

  private:
    bool init(int diceId);
    engine::Vec2 restPoint() const;

    std::map<int, engine::RefPtr<engine::Animation>> m_animations;
    int m_diceId = 0;
    engine::Sprite* m_face = nullptr;
    bool m_enabled = false;
};
