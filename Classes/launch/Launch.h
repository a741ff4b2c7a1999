#pragma once

#include <string>
#include <vector>

#include "control/CGameControl.h"
#include "engine/Texture.h"
#include "engine/platform/HttpClient.h"
#include "engine/ui/Layout.h"
#include "launch/CEntryInfo.h"

namespace engine {
class Scene;
}

// The first scene, at the bottom of the stack for the whole run. While the logo plays it asks
// the web server for the entry answer, stops for maintenance or offers an upgrade, connects to
// the gateway and preloads the picture atlases one by one; when both the atlases and the logo
// are done it shows the login step. A successful login pushes the lobby, or role creation for
// an account without a role.
class Launch : public engine::ui::Layout {
  public:
    enum State {
        kWaitEntry = 1,
        kConnecting = 2,
        kLoading = 3,
        kFailed = 4,
        kLoaded = 5,
        kLoginStep = 6,
        kUpgrade = 7,
    };

    static constexpr const char* kName = "Launch";
    static constexpr int kChannelOwn = 100;
    static constexpr int kChannelNoVersionCheck = 101;
    static constexpr int kChannelTencent = 102;

    // A scene holding one Launch named "Launch".
    static engine::Scene* createScene();
    static Launch* create();
    // The lobby, pushed after a login with a role and after role creation.
    static engine::Scene* createLobbyScene();

    bool init();
    void onEnter() override;
    void update(float dt) override;
    void checkLaunch();
    void finishLogo();

    void loadPlistName();
    void loadOnePlist();
    void plistAsyncCallback(engine::Texture* texture);
    void onHttpRequestCompleted(const engine::HttpResponse& response);
    void connGateway();

    void doLogin();
    void changeArea(int id, const char* name);
    void officialLogin();
    void platformLogin(int channel);
    // The settings' log-out (UI message 8).
    void onLogout();
    // The own-account panel's login button.
    void sendOfficialLogin();

    int state() const { return m_state; }
    const std::vector<std::string>& preloadList() const { return m_preloadList; }
    int preloadIndex() const { return m_preloadIndex; }
    bool logoFinished() const { return m_logoFinished; }
    int areaId() const { return m_areaId; }
    const std::string& areaName() const { return m_areaName; }
    bool signInPending() const { return m_signInPending; }
    bool loginAwaited() const { return m_loginAwaited; }
    const CEntryInfo& entryInfo() const { return m_info; }

    static int channel();

    Launch();

  private:
    void handleMsg(CUIMsg msg);
    void onLoginAnswer(const CUIMsg& msg, int err);
    void onPlatformSignedIn(const CUIMsg& msg);
    // Messages that came while another scene ran are dealt with before a new login goes out,
    // so none of them can pass for its answer.
    void drainQueue();
    void sendLogin(const std::string& text);
    void signIn(const std::string& buttonName);
    // The error dialog whose OK and close both end the game.
    void fatal(int err);
    void fail(int err);
    void updateLoadingBar();

    std::vector<std::string> m_preloadList;
    int m_preloadIndex = 0;
    bool m_loadPermit = true;
    int m_state = kWaitEntry;
    bool m_logoFinished = false;
    int m_gateConn = 0;
    json::Ptr m_entry;
    bool m_entryActed = false;
    CEntryInfo m_info;
    int m_areaId = 0;
    std::string m_areaName;
    bool m_signInPending = false;
    // A login this scene sent is waiting for its answer: only then does a 1001 move on.
    bool m_loginAwaited = false;
    std::string m_platformName;
};
