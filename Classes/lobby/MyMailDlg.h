#pragma once

#include <cstdint>

#include "lobby/CommonDlg.h"

namespace engine::ui {
class Button;
class ListView;
class Text;
class Widget;
}  // namespace engine::ui

// The mail dialog: the mail list on the left, the chosen mail on the right with its
// attachments and the button that takes them. It reads copies of the own role's mails, taken
// under the model lock.
class MyMailDlg : public CommonDlg {
  public:
    static MyMailDlg* create();

    void loadItems();
    void onClickItem(engine::ui::Widget* sender);
    void onExtract();

    // The mail shown on the right; outlives the dialog, so reopening shows the same mail.
    static uint32_t m_focuseMailid;

    engine::ui::ListView* mailList() const { return m_mailList; }
    engine::ui::ListView* itemList() const { return m_itemList; }
    engine::ui::Text* titleText() const { return m_title; }
    engine::ui::Text* senderText() const { return m_sender; }
    engine::ui::Text* contentText() const { return m_content; }
    engine::ui::Button* extractButton() const { return m_extract; }

    std::string describe() const override { return "MyMailDlg"; }

    MyMailDlg();

  protected:
    void onClosing() override;

  private:
    bool init();

    engine::ui::ListView* m_mailList = nullptr;
    engine::ui::ListView* m_itemList = nullptr;
    engine::ui::Text* m_title = nullptr;
    engine::ui::Text* m_sender = nullptr;
    engine::ui::Text* m_content = nullptr;
    engine::ui::Button* m_extract = nullptr;
};
