#pragma once

#include <string>

#include "engine/Node.h"

// The small round counter shown on state icons and NPCs: digits from the level charmap
// "Common/lev_num.png" (glyphs 15 x 24, starting at '0'), named "NUM".
class CRoundsLabel : public engine::Node {
  public:
    static constexpr const char* kName = "NUM";
    static constexpr const char* kCharmap = "Common/lev_num.png";
    static constexpr float kGlyphWidth = 15;
    static constexpr float kGlyphHeight = 24;

    static CRoundsLabel* create(int value);
    // Puts a label showing `value` on `owner`, its bottom middle at the middle of the owner's
    // top edge.
    static CRoundsLabel* attach(engine::Node* owner, int value);
    // Sets the owner's label, when it has one.
    static void set(engine::Node* owner, int value);
    // The owner's label, or null.
    static CRoundsLabel* of(const engine::Node* owner);

    // Counts below zero show as 0 (the charmap has digits only).
    void setValue(int value);
    int value() const { return m_value; }
    const std::string& string() const { return m_text; }
    std::string describe() const override;

    CRoundsLabel();

  private:
    int m_value = -1;
    std::string m_text;
};
