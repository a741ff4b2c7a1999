#pragma once

#include <functional>
#include <string>

#include "engine/Layer.h"

// The modal tip dialog: one text with an OK and a close button, over a dark layer that
// swallows every touch. It adds itself to the running scene.
class TipDlg : public engine::ColorLayer {
  public:
    using Callback = std::function<void(engine::Node* sender)>;
    static constexpr int kZOrder = 2000;

    // A dialog showing `text`, already in the running scene (none running: not added).
    static TipDlg* create(const std::string& text);

    // Set after create() by a caller that needs a reaction; both start empty.
    Callback okCallback;
    Callback closeCallback;

    void onBtnOk(engine::Node* sender);
    void onCloseDlg(engine::Node* sender);
    const std::string& text() const { return m_text; }

    TipDlg();

  private:
    bool init(const std::string& text);

    std::string m_text;
};
