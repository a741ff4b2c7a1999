#pragma once

#include <string>

#include "control/CUIMsg.h"
#include "engine/Layer.h"
#include "engine/Types.h"

namespace engine {
class Scene;
namespace ui {
class Button;
class ListView;
class Text;
class Widget;
}  // namespace ui
}  // namespace engine

// The lobby: the player's header (picture, nickname, coins, tickets, equipped hero), the start
// buttons, the bottom bar and the top-left row. It consumes the lobby's UI-message queue once
// per frame and finds its dialogs again by their child names.
class World : public engine::Layer {
  public:
    // Child names other screens and the message handlers look up.
    static constexpr const char* kSignIn = "BTN_SIGNIN";
    static constexpr const char* kActivity = "BTN_ACTIVITY";
    static constexpr const char* kRecharge = "BTN_RECHARGE";
    static constexpr const char* kRank = "RANK";
    static constexpr const char* kChat = "CHAT";
    static constexpr const char* kWorldChat = "WORLD_CHAT";
    static constexpr const char* kBottomBar = "BOTTOM_BAR";
    static constexpr const char* kBottomItems = "BOTTOM_ITEMS";
    static constexpr const char* kMall = "MALL";
    static constexpr const char* kAvatar = "AVATAR";
    static constexpr const char* kMore = "MORE";
    static constexpr const char* kPoint = "POINT";
    static constexpr const char* kQuitGame = "QUIT_GAME";
    static constexpr const char* kAutoMatchPanel = "AUTO_MATCH_PANEL";
    static constexpr const char* kStartList = "START_LIST";
    static constexpr const char* kHeader = "HEADER";
    static constexpr const char* kHeadClip = "HEAD_CLIP";
    static constexpr const char* kHead = "HEAD";
    static constexpr const char* kNickname = "NICKNAME";
    static constexpr const char* kCoins = "COINS";
    static constexpr const char* kTickets = "TICKETS";
    static constexpr const char* kNumber = "NUM";
    // The empty node above the whole lobby that carries the pop-up's closing listener.
    static constexpr const char* kTouchWatch = "TOUCH_WATCH";
    // Dialog children.
    static constexpr const char* kSignInDlg = "SIGNIN";
    static constexpr const char* kRankBoard = "RANKBOARD";
    static constexpr const char* kActivityDlg = "ACTIVITY";
    static constexpr const char* kRichest = "RICHEST_PANEL";
    static constexpr const char* kAccountDlg = "ACCOUNT";
    static constexpr const char* kSettingDlg = "SETTING";
    static constexpr const char* kFeedbackDlg = "FEEDBACK";
    static constexpr const char* kGuideDlg = "GUIDE";
    static constexpr const char* kBagDlg = "BAG";
    static constexpr const char* kHeroDlg = "HERO";
    static constexpr const char* kRechargeDlg = "RECHARGE";
    static constexpr const char* kFriendDlg = "FRIEND";
    static constexpr const char* kMailDlg = "MAIL";
    // Gains and tips are cut to this many bytes, never inside a character.
    static constexpr size_t kTipBytes = 63;
    static constexpr int kDialogZ = 2;
    static constexpr int kPopupZ = 100;
    static constexpr int kQuitZ = 1000;
    // The sign-in panel shows this many day cells.
    static constexpr int kSignInDays = 6;

    static engine::Scene* createScene();
    static World* create();

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    void onClickBottomItems(engine::ui::Widget* sender);
    void onStartPVP(engine::ui::Widget* sender);
    // Opens the pop-up over a point in the lobby's space, or closes it when it is open.
    void onShowMore(const engine::Vec2& p);

    void showRedPoint(const std::string& name, bool on);
    void showRankBoardBtn();
    void showChatBoardBtn();
    void showOnHero(int heroId);

    // Message handlers (each does nothing when its dialog is not open).
    void showDaySignIn(const CUIMsg& msg);
    void showBaseData(const CUIMsg& msg);
    void showBagItems(const CUIMsg& msg);
    void showMallItems(const CUIMsg& msg);
    void showAutoMatchPanel(const CUIMsg& msg);
    // Runs the matching panel's clock, every frame.
    void showAutoMatchSecs();
    void showQueryRole(const CUIMsg& msg);
    // Friends and mail: each refreshes its dialog when it is open.
    void showAddFriend(const CUIMsg& msg);
    void showNewApplication(const CUIMsg& msg);
    void showNewChatMsg(const CUIMsg& msg);
    void showMailItems(const CUIMsg& msg);
    void showWorldChatMsg(const CUIMsg& msg);
    void showRankBoard(const CUIMsg& msg);

    // The novice guide's entry (WorldGuide.cpp), for a role of level 1 that has not finished
    // the tutorial game: the dimmed lobby, the teacher, then a hole over the 1v1 button.
    static constexpr const char* kGuiding = "GUIDING_CLID";
    static constexpr const char* kGuideHand = "HAND";
    static constexpr const char* kGuideDone = "DO_GUIDE";
    static bool guideDue();
    void showNoviceGuide();
    // The 1v1 button while guiding: a local match answer, and the tutorial room 3 s later.
    void startGuideMatch();

    // The texts of guide.json's lobby section; "" when the section or key is absent.
    static std::string guideText(const std::string& key);
    // The gain text of a base-data change: each gain's text with its number, two spaces after
    // each; "" without gains.
    static std::string gainText(int addCoins, int addTickets);

    engine::ui::Text* coinsText() const { return m_coinsText; }
    engine::ui::Text* ticketsText() const { return m_ticketsText; }
    engine::ui::Text* nicknameText() const { return m_nicknameText; }
    engine::ui::ListView* startList() const { return m_startList; }
    engine::ui::Button* button1v1() const { return m_btn1v1; }
    engine::ui::Button* button2v2() const { return m_btn2v2; }
    engine::ui::Button* buttonTeam() const { return m_btnTeam; }
    engine::ui::Button* buttonCustom() const { return m_btnCustom; }

    std::string describe() const override { return "World"; }

    World();

  private:
    bool init();
    void buildTopRow(const engine::Size& vis);
    void buildStartList(const engine::Size& vis);
    void buildBottomBar(const engine::Size& vis);
    void buildHeader(engine::Node* bar);
    engine::Node* buildCounter(engine::Node* bar, const char* name, const char* icon, float y,
                               engine::ui::Text** number);
    void pushMaintainNotice();
    void dispatch(const CUIMsg& msg);
    void setCounters(int coins, int tickets);
    void showTextTip(const std::string& text);
    void removeMore();
    void slideChatIn();
    void openRankBoard();
    void openSignIn();
    void openOwnCard();

    engine::ui::ListView* m_startList = nullptr;
    engine::ui::Button* m_btn1v1 = nullptr;
    engine::ui::Button* m_btn2v2 = nullptr;
    engine::ui::Button* m_btnTeam = nullptr;
    engine::ui::Button* m_btnCustom = nullptr;
    engine::ui::Text* m_coinsText = nullptr;
    engine::ui::Text* m_ticketsText = nullptr;
    engine::ui::Text* m_nicknameText = nullptr;
    // The pop-up open when the current touch began, and the one the last ended touch closes.
    engine::RefPtr<engine::Node> m_moreAtTouch;
    engine::RefPtr<engine::Node> m_moreToClose;
};
