#pragma once

#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/TextField.h"
#include "lobby/PanelDlg.h"

// Sends a bug report or a suggestion to the server. One send per panel.
class FeedbackPanel : public PanelDlg {
  public:
    static constexpr int kBug = 1;
    static constexpr int kSuggestion = 2;

    static FeedbackPanel* create();
    bool init();
    // The kind switches work as a pair: the chosen one is selected and disabled.
    void updateCheckBox(engine::ui::CheckBox* box);
    void onSendContent();

    engine::ui::CheckBox* bugBox() const { return m_bug; }
    engine::ui::CheckBox* suggestionBox() const { return m_suggestion; }
    engine::ui::TextField* content() const { return m_content; }
    engine::ui::Button* sendButton() const { return m_send; }

    FeedbackPanel();

  private:
    engine::ui::CheckBox* m_bug = nullptr;
    engine::ui::CheckBox* m_suggestion = nullptr;
    engine::ui::TextField* m_content = nullptr;
    engine::ui::Button* m_send = nullptr;
};
