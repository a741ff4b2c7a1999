#pragma once

#include <cstdint>

#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"

// The smaller frame of the sign-in panel, the settings dialog and the feedback panel: the
// panel background centred on the screen with a close button anchored at its top-right corner,
// optionally over a dark layer and optionally swallowing every touch.
class PanelDlg : public engine::Node {
  public:
    // shade: the dark layer's opacity, 0 for none.
    static PanelDlg* create(uint8_t shade, bool modal);

    engine::Sprite* background() const { return m_background; }
    engine::ui::Button* closeButton() const { return m_close; }
    bool modal() const { return m_modal; }
    // The close button's reaction: the panel's own closing step, then off its parent.
    void onCloseDlg(engine::Node* sender);

    PanelDlg();

  protected:
    bool initFrame(uint8_t shade, bool modal);
    virtual void onClosing() {}

  private:
    engine::Sprite* m_background = nullptr;
    engine::ui::Button* m_close = nullptr;
    bool m_modal = false;
};
