#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "control/CUIMsg.h"
#include "engine/Layer.h"

namespace engine {
class Node;
class Scene;
class Sprite;
namespace ui {
class Button;
class ListView;
class Text;
class TextField;
class Widget;
}  // namespace ui
}  // namespace engine

// The room before and between games: four seats with the seated players' heroes, the room
// number, the map, the chat, and the buttons to change team, invite, get ready or begin, and
// leave. It follows the room only through the UI messages of its queue; its layer has its
// origin at the centre of the screen.
class Room : public engine::Layer {
  public:
    static constexpr const char* kName = "ROOM";
    // Children of the layer.
    static constexpr const char* kTitle = "TITLE";
    static constexpr const char* kMap = "MAP";
    static constexpr const char* kMapFrame = "MAP_FRAME";
    static constexpr const char* kBegin = "BEGIN";
    static constexpr const char* kInvite = "INVITE";
    static constexpr const char* kChangeTeam = "CHANGE_TEAM";
    static constexpr const char* kSend = "SEND";
    static constexpr const char* kClose = "CLOSE";
    static constexpr const char* kChatList = "CHAT_LIST";
    static constexpr const char* kChatField = "CHAT_FIELD";
    static constexpr const char* kInviteDlg = "DLG_INVITE";
    static constexpr const char* kAutoMatchPanel = "AUTO_MATCH_PANEL";
    static constexpr const char* kAccountDlg = "ACCOUNT";
    // Inside the invite dialog: its list, and in each row the invite button.
    static constexpr const char* kInviteList = "LIST";
    static constexpr const char* kInviteClose = "CLOSE";
    static constexpr const char* kSendInvite = "SEND_INVITE";
    // Children of a seat.
    static constexpr const char* kAvatar = "AVATAR";
    static constexpr const char* kReady = "READY";
    static constexpr const char* kHostSeat = "HOSTSEAT";
    static constexpr const char* kInfo = "INFO";
    // Marker pictures.
    static constexpr const char* kUnready = "ui_room_s_unready.png";
    static constexpr const char* kReadyPic = "ui_room_s_ready.png";
    static constexpr const char* kConnecting = "ui_room_gready0p.png";
    static constexpr const char* kConnected = "ui_room_gready100p.png";
    static constexpr const char* kLockPic = "ui_room_lock_seat.png";

    static constexpr int kSeatCount = 4;
    static constexpr int kPopupZ = 100;
    static constexpr int kPanelZ = 1000;
    static constexpr std::size_t kChatChars = 18;

    static engine::Scene* createScene();
    static Room* create();
    // "SEAT0" ... "SEAT3".
    static std::string seatName(int seat);

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    void showAutoMatchSecs();
    void addRoomChat(const CUIMsg& msg);
    void onBeginGame(engine::ui::Widget* sender);
    void onChangeTeam(engine::ui::Widget* sender);
    void onCloseRoom(engine::ui::Widget* sender);
    void onGameInvite(engine::ui::Widget* sender);
    void onItemInvite(engine::ui::Widget* sender);
    void onCloseInvite(engine::ui::Widget* sender);
    void onSendChatMsg(engine::ui::Widget* sender);

    engine::Node* seat(int seat) const;
    engine::ui::Button* beginButton() const { return m_begin; }
    engine::ui::ListView* chatList() const { return m_chatList; }
    engine::ui::TextField* chatField() const { return m_chatField; }
    engine::ui::Text* title() const { return m_title; }
    bool host() const { return m_host; }
    bool automatchRoom() const { return m_automatch; }
    bool backFromGame() const { return m_backFromGame; }
    // The file the map picture was loaded from.
    const std::string& mapFile() const { return m_mapFile; }

    std::string describe() const override { return "Room"; }

    Room();

  private:
    bool init();
    void dispatch(const CUIMsg& msg);
    // Leaves the room scene (the lobby is below it).
    void leave();
    // The one place the room hands over to the game.
    void pushGameScene();
    // The horn ticker's call sites, run every frame and on entering.
    void checkHorn();
    void resetHorn();

    void showRoom(const CUIMsg& msg);
    void showRoster(const CUIMsg& msg);
    void showQuit(const CUIMsg& msg);
    void showChangeTeam(const CUIMsg& msg);
    void showReady(const CUIMsg& msg);
    void showBegin(const CUIMsg& msg);
    void showCancel();
    void showConnected(const CUIMsg& msg);
    void showMatchPanel(const CUIMsg& msg);
    void showQueryRole(const CUIMsg& msg);
    void checkGameConn(const CUIMsg& msg);

    void addHostFlag(engine::Node* seat);
    void addInfoButton(engine::Node* seat, uint32_t roleid);
    void setMarker(int seat, const char* picture);
    void setBeginPictures(bool host);
    void enableBegin(bool on);
    void lockSeat(int seat);
    void textTip(engine::Node* parent, const std::string& text, bool atOrigin);
    enum class GuideStep { kBegin, kConnect, kEnter };
    void guideStep(GuideStep step);

    std::array<engine::Node*, kSeatCount> m_seats{};
    std::array<bool, kSeatCount> m_locked{};
    engine::ui::Text* m_title = nullptr;
    engine::Sprite* m_map = nullptr;
    engine::ui::Button* m_begin = nullptr;
    engine::ui::Button* m_inviteBtn = nullptr;
    engine::ui::ListView* m_chatList = nullptr;
    engine::ui::TextField* m_chatField = nullptr;
    std::string m_mapFile;
    bool m_automatch = false;
    bool m_host = true;
    bool m_backFromGame = false;
};
