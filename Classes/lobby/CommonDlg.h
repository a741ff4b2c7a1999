#pragma once

#include <string>

#include "engine/Layer.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"

// The frame the lobby's dialogs are built on (friends, mail, account, activities, guide book,
// and the store's mall, recharge, bag and heroes): modal, over a light dark layer, the common
// background centred a little above the middle of the screen and a close button at its top
// right. Contents are laid out around the dialog's centre, which is this node's origin.
class CommonDlg : public engine::ui::Layout {
  public:
    static constexpr float kCloseX = 498;
    static constexpr float kCloseY = 272;
    static constexpr uint8_t kShade = 64;

    static CommonDlg* create();

    engine::Sprite* background() const { return m_background; }
    engine::ui::Button* closeButton() const { return m_close; }
    // The close button's reaction: the dialog's own closing step, then off its parent.
    void onCloseDlg(engine::Node* sender);

    CommonDlg();

  protected:
    // Builds the frame; dialogs built on it call this first from their own init.
    bool initFrame();
    // A dialog's own closing step (nothing by default).
    virtual void onClosing() {}

  private:
    engine::Sprite* m_background = nullptr;
    engine::ui::Button* m_close = nullptr;
};
