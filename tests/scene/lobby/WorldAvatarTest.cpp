// The header's own avatar comes from a real HTTP server on loopback; the answer may arrive
// after the lobby has left the screen.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "LobbyFixture.h"
#include "game/CAvatarLoader.h"
#include "support/LocalHttpServer.h"

using engine::Node;

namespace {

// Serves one picture, holding each answer until the test lets it go.
class HeldAvatarServer {
  public:
    HeldAvatarServer() {
        // A picture from the resource tree serves as the avatar. If the file cannot be read, m_png
        // stays empty and picture() returns false.
        std::ifstream in(std::string(TOLV_RES_DIR) + "/Common/lev_num.png", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        m_png = s.str();
        m_http.routes().Get("/me.png", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_asked;
            m_cv.notify_all();
            // Waiting gives up the mutex, so release() can get in. The limit of 20 seconds keeps a
            // test that never releases from holding the handler for ever.
            m_cv.wait_for(lock, std::chrono::seconds(20), [this] { return m_released; });
            res.set_content(m_png, "image/png");
        });
        m_started = m_http.start();
    }
    ~HeldAvatarServer() {
        // Released first, so that no handler is still sitting in its wait when the server stops.
        release();
        m_http.stop();
    }
    std::string url() const { return m_http.url("/me.png"); }
    bool picture() const { return !m_png.empty() && m_started; }
    bool waitAsked() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers a request that came in before this call, whose notification would
        // otherwise be missed.
        return m_cv.wait_for(lock, std::chrono::seconds(20), [this] { return m_asked > 0; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }

  private:
    std::string m_png;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_asked = 0;
    bool m_released = false;
    bool m_started = false;
    LocalHttpServer m_http;  // last: it stops before what its handlers use goes
};

class LobbyAvatar : public LobbyScene {
  protected:
    // SetUp calls this after the fixture's members are built, so the server already runs and its
    // address is known.
    Common::RoleData role() const override {
        Common::RoleData r = LobbyScene::role();
        r.set_avatar(m_server.url());
        return r;
    }
    Node* head(World* w) const {
        return w->child(World::kBottomBar)
            ->child(World::kHeader)
            ->child("HEAD_CLIP")
            ->child(World::kHead);
    }
    mutable HeldAvatarServer m_server;
};

}  // namespace

TEST_F(LobbyAvatar, TheDownloadedPictureGoesIntoTheHead) {
    ASSERT_TRUE(m_server.picture());
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    Node* h = head(w);
    // The answer is still held, so the head cannot have its picture yet. This shows that the child
    // found later came from the download.
    EXPECT_EQ(nullptr, h->child(CAvatarLoader::kAvatarName));
    ASSERT_TRUE(m_server.waitAsked());
    m_server.release();
    ASSERT_TRUE(frameUntil([&] { return h->child(CAvatarLoader::kAvatarName) != nullptr; }));
    EXPECT_NE(nullptr, CGameCfg::instance()->avatar(4711));
}

TEST_F(LobbyAvatar, AnAnswerAfterTheLobbyLeftIsKeptButTouchesNothingFreed) {
    ASSERT_NE(nullptr, openLobby());
    // The request must be under way before the lobby goes; otherwise the late answer would not be
    // exercised.
    ASSERT_TRUE(m_server.waitAsked());
    engine::Director::getInstance()->runScene(engine::Scene::create());
    driver().step(3);
    ASSERT_EQ(nullptr, lobby());
    m_server.release();
    // Waits on the loader's own count, as there is no lobby left in which the result could be
    // seen.
    ASSERT_TRUE(frameUntil([] { return CAvatarLoader::inFlight() == 0; }));
    driver().step(2);
    // Cached for the next lobby, which shows it at once.
    ASSERT_NE(nullptr, CGameCfg::instance()->avatar(4711));
    World* again = openLobby();
    ASSERT_NE(nullptr, again);
    // openLobby() lets one frame pass, and the picture must be there by then, with no further
    // wait.
    EXPECT_NE(nullptr, head(again)->child(CAvatarLoader::kAvatarName));
}
