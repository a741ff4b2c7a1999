#pragma once

#include "engine/Layer.h"

// Asks whether to leave the game: continue closes the dialog, exit ends the game. Modal: the
// dark layer claims every touch.
class QuitGame : public engine::ColorLayer {
  public:
    static constexpr const char* kName = "QUIT_GAME";
    static constexpr int kZOrder = 1000;

    static QuitGame* create();
    // Adds a quit dialog to `parent` unless it already holds one; true when one was added.
    static bool openOn(engine::Node* parent);

    QuitGame();

  private:
    bool init();
};
