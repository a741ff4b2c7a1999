#pragma once

#include <cstdint>
#include <string>

#include "lobby/CommonDlg.h"

namespace engine::ui {
class Button;
class CheckBox;
class DigitText;
class ListView;
class TextField;
class Widget;
}  // namespace engine::ui

// The friend dialog: the friend list with a conversation per friend, a numeric search for a
// role id, and the pending applications. It reads the own role's lists only as copies taken
// under the friend lock, and finds an application by the role id its button carries.
class MyFriendDlg : public CommonDlg {
  public:
    static constexpr const char* kTabFriend = "TAB_FRIEND";
    static constexpr const char* kTabApplication = "TAB_APPLICATION";
    static constexpr const char* kTabSearch = "TAB_SEARCH";
    static constexpr const char* kPageFriend = "PAGE_FRIEND";
    static constexpr const char* kPageSearch = "PAGE_SEARCH";
    static constexpr const char* kPageApplication = "PAGE_APPLICATION";
    static constexpr const char* kAgree = "AGREE";
    static constexpr const char* kRefuse = "REFUSE";
    // A role id is a 32-bit number: at most this many digits.
    static constexpr size_t kMaxDigits = 10;
    // Texts built from a server's nickname are cut to this many bytes, never inside a
    // character.
    static constexpr size_t kTitleBytes = 63;

    static MyFriendDlg* create();

    void onClickTab(engine::ui::Widget* sender);
    void loadFriendItems();
    void onClickFriendItem(engine::ui::Widget* sender);
    void updateChatMsg(uint32_t friendId);
    void onSendChat();
    void onDeleteFriend();
    void onShowFriend();
    void onPressNum(engine::ui::Widget* sender);
    void onSearch();
    void loadApplications();
    void onAccept(engine::ui::Widget* sender);

    // The typed digits as a role id; false for none, more than 10 digits or a value past
    // 4294967295.
    static bool roleIdOf(const std::string& digits, uint32_t* out);

    engine::ui::CheckBox* tab(const char* name) const;
    engine::ui::ListView* friendList() const { return m_friendList; }
    engine::ui::ListView* chatList() const { return m_chatList; }
    engine::ui::ListView* applicationList() const { return m_applicationList; }
    engine::ui::ListView* keypad() const { return m_keypad; }
    engine::ui::Button* sendButton() const { return m_send; }
    engine::ui::Button* deleteButton() const { return m_delete; }
    engine::ui::Button* infoButton() const { return m_info; }
    engine::ui::Button* searchButton() const { return m_search; }
    engine::ui::TextField* messageField() const { return m_field; }
    engine::ui::DigitText* digitDisplay() const { return m_digits; }
    const std::string& searchDigits() const { return m_searchDigits; }
    // The friend row selected, 0 when none.
    uint32_t selectedFriend() const;

    std::string describe() const override { return "MyFriendDlg"; }

    MyFriendDlg();

  protected:
    void onClosing() override;

  private:
    bool init();
    void initPageFriend(engine::Node* page);
    void initPageSearch(engine::Node* page);
    void initPageApplication(engine::Node* page);
    void showTextTip(const std::string& text);
    engine::ui::Widget* selectedRow() const;

    engine::ui::CheckBox* m_tabs[3] = {nullptr, nullptr, nullptr};
    engine::Node* m_pages[3] = {nullptr, nullptr, nullptr};
    engine::ui::ListView* m_friendList = nullptr;
    engine::ui::ListView* m_chatList = nullptr;
    engine::ui::Button* m_info = nullptr;
    engine::ui::Button* m_delete = nullptr;
    engine::ui::Button* m_send = nullptr;
    engine::ui::TextField* m_field = nullptr;
    engine::ui::DigitText* m_digits = nullptr;
    engine::ui::Button* m_search = nullptr;
    engine::ui::ListView* m_keypad = nullptr;
    std::string m_searchDigits;
    bool m_digitsChanged = false;
    engine::ui::ListView* m_applicationList = nullptr;
};
