/*
 * Follows a role's avatar from the URL given to CHero::setNickname to the sprite inside the hero's
 * name plate, against a local HTTP server that counts requests. The first asker for a role starts
 * a download in CAvatarLoader. An accepted answer becomes a texture in CGameCfg's avatar cache,
 * keyed by role, and later figures of that role take it from there. Because the cache and the
 * in-flight count outlive a single test, the fixture waits for running downloads and clears the
 * cache between tests. The last test feeds CPictureHeader raw bytes and needs neither scene nor
 * server.
 */
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "EffectsFixture.h"
#include "config/CGameCfg.h"
#include "engine/Log.h"
#include "engine/platform/HttpClient.h"
#include "game/CAvatarLoader.h"
#include "game/CHero.h"
#include "game/CPictureHeader.h"
#include "support/LocalHttpServer.h"

using engine::Node;
using engine::RefPtr;

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error, so callers check the size before using the result.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A real HTTP server on a free loopback port serving avatar pictures.
class AvatarServer {
  public:
    // Picture and routes are in place before start(), so m_png is no longer written once handlers
    // can read it from the server's threads. Each handler counts its hit first, which makes
    // refused pictures count as requests too.
    AvatarServer() {
        m_png = readFile(std::string(TOLV_RES_DIR) + "/Common/lev_num.png");
        m_http.routes().Get("/a.png", [this](const httplib::Request&, httplib::Response& res) {
            ++m_hits;
            res.set_content(m_png, "image/png");
        });
        m_http.routes().Get("/slow.png", [this](const httplib::Request&, httplib::Response& res) {
            ++m_hits;
            // Long enough for a second asker to arrive while this answer is on its way.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            res.set_content(m_png, "image/png");
        });
        m_http.routes().Get("/junk.png", [this](const httplib::Request&, httplib::Response& res) {
            ++m_hits;
            // The content type still claims a PNG, so the refusal this case expects has to come
            // from the bytes themselves.
            res.set_content("this is not a picture", "image/png");
        });
        m_http.routes().Get("/cut.png", [this](const httplib::Request&, httplib::Response& res) {
            ++m_hits;
            // 40 bytes keep the PNG signature and the size fields, which end at byte 24, but lose
            // the pixel data. The header therefore reads well and the failure comes later, in
            // decoding.
            res.set_content(m_png.substr(0, 40), "image/png");
        });
        m_http.routes().Get("/huge.png", [this](const httplib::Request&, httplib::Response& res) {
            ++m_hits;
            // A real header that asks for 5000 x 5000 pixels, then the rest of a small file.
            std::string p = m_png;
            // PNG stores sizes high byte first: 0x1388 is 5000. Width sits at offset 16 and height
            // at 20, after the 8-byte signature and the 8 bytes of chunk length and type.
            const unsigned char side[4] = {0, 0, 0x13, 0x88};
            p.replace(16, 4, reinterpret_cast<const char*>(side), 4);
            p.replace(20, 4, reinterpret_cast<const char*>(side), 4);
            res.set_content(p, "image/png");
        });
        m_http.routes().Get("/big.png", [this](const httplib::Request&, httplib::Response& res) {
            ++m_hits;
            // Starts with a good picture, so length is the one thing wrong: the body exceeds
            // kMaxBytes by the size of the picture.
            res.set_content(m_png + std::string(CAvatarLoader::kMaxBytes, 'x'), "image/png");
        });
        m_http.routes().Get("/missing.png",
                            [this](const httplib::Request&, httplib::Response& res) {
                                ++m_hits;
                                res.status = 404;
                            });
        // A constructor cannot use ASSERT macros, so the result is kept and SetUp checks it
        // through havePicture().
        m_started = m_http.start();
    }
    std::string url(const std::string& path) const { return m_http.url(path); }
    int hits() const { return m_hits; }
    bool havePicture() const { return !m_png.empty() && m_started; }

  private:
    std::string m_png;
    // Atomic because server threads increment it while the test thread reads it.
    std::atomic<int> m_hits{0};
    bool m_started = false;
    LocalHttpServer m_http;  // last: it stops before what its handlers use goes
};

// googletest builds a new fixture for each test, so every test has its own server with a hit count
// starting at zero. Avatars live in the CGameCfg singleton instead and have to be cleared by hand.
class AvatarTest : public EffectsScene {
  protected:
    void SetUp() override {
        EffectsScene::SetUp();
        loadEffects();
        loadAtlases({"hero"});
        CGameCfg::instance()->clearAvatars();
        ASSERT_TRUE(m_server.havePicture());
    }
    void TearDown() override {
        // Every answer delivered before the next test starts over.
        waitFor([] { return CAvatarLoader::inFlight() == 0; });
        // Must follow the wait above: an answer arriving after the clear would store its texture
        // again, and the next test could find it in the cache.
        CGameCfg::instance()->clearAvatars();
        EffectsScene::TearDown();
    }

    // Steps frames until pred holds, for at most ten seconds of real time.
    static bool waitFor(const std::function<bool()>& pred) {
        return frameUntil(pred, std::chrono::seconds(10));
    }
    // Waits until no request is queued, in flight or waiting for its completion.
    bool settle() {
        // The loader's own count and the HTTP client's are both checked, so a request known to
        // just one of them still holds the wait. Two more frames run even after a timeout, which
        // the return value reports.
        bool ok = waitFor([] {
            return CAvatarLoader::inFlight() == 0 &&
                   engine::HttpClient::getInstance()->pending() == 0;
        });
        driver().step(2);
        return ok;
    }

    // Builds a hero the way the board does and gives it a name, which is the step that looks up or
    // requests the avatar. The scene holds the hero, so the returned pointer is good while it
    // stays attached.
    CHero* heroFor(unsigned roleId, std::string url, uint8_t opacity = 168) {
        CHero* hero = CHero::create(101, 1);
        hero->loadFightAction(true);
        scene()->addChild(hero);
        hero->setNickname(roleId, "Player", url, opacity);
        return hero;
    }
    static Node* frameOf(CHero* hero) {
        Node* plate = hero->child(CHero::kNamePlate);
        return plate ? plate->child("FRAME") : nullptr;
    }
    // Null means no plate, no frame or no picture yet. Tests use it as the sign that the avatar
    // has not been attached, so the frame itself is checked separately.
    static engine::Sprite* avatarOf(CHero* hero) {
        Node* frame = frameOf(hero);
        return frame ? dynamic_cast<engine::Sprite*>(frame->child(CAvatarLoader::kAvatarName))
                     : nullptr;
    }

    AvatarServer m_server;
};

}  // namespace

TEST_F(AvatarTest, DownloadedOnceThenServedFromTheCache) {
    CHero* hero = heroFor(7, m_server.url("/a.png"));
    Node* plate = hero->child(CHero::kNamePlate);
    ASSERT_NE(plate, nullptr);
    // Before an answer arrives the frame shows its placeholder and has no avatar child. No frame
    // has been stepped yet, so the picture cannot be there already.
    EXPECT_EQ(dynamic_cast<engine::Sprite*>(frameOf(hero))->frameName(), "empty36.png");
    EXPECT_EQ(avatarOf(hero), nullptr);
    ASSERT_TRUE(waitFor([&] { return avatarOf(hero) != nullptr; }));

    engine::Sprite* pic = avatarOf(hero);
    engine::Texture* cached = CGameCfg::instance()->avatar(7);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(pic->texture(), cached);
    EXPECT_EQ(pic->opacity(), 168);
    // Each axis is scaled on its own to fill the 36 by 36 frame, without keeping proportions. A
    // picture of 150 by 24 gets 36/150 = 0.24 across and 36/24 = 1.5 up.
    EXPECT_FLOAT_EQ(pic->scaleX(), 36.0f / cached->size().width);
    EXPECT_FLOAT_EQ(pic->scaleY(), 36.0f / cached->size().height);
    // The middle of the 36-pixel frame.
    EXPECT_EQ(pic->position(), engine::Vec2(18, 18));
    EXPECT_EQ(plate->anchor(), engine::Vec2(0.5f, 0));
    EXPECT_FLOAT_EQ(plate->position().x, hero->contentSize().width / 2);
    EXPECT_EQ(m_server.hits(), 1);

    // A second figure of the same role shows it at once, with its own opacity.
    CHero* again = heroFor(7, m_server.url("/a.png"), 255);
    // Checked without stepping a frame: a cached avatar is attached during setNickname itself.
    EXPECT_NE(avatarOf(again), nullptr);
    EXPECT_EQ(avatarOf(again)->opacity(), 255);
    // Settling first gives an unwanted second request time to reach the server, so that the hit
    // count below would show it.
    ASSERT_TRUE(settle());
    EXPECT_EQ(m_server.hits(), 1);
}

TEST_F(AvatarTest, AskersWhileTheDownloadRunsShareOneRequest) {
    CHero* first = heroFor(8, m_server.url("/slow.png"));
    CHero* second = heroFor(8, m_server.url("/slow.png"));
    // Two askers for role 8 count as one download. The slow route keeps the answer away long
    // enough for the second to join.
    EXPECT_EQ(CAvatarLoader::inFlight(), 1u);
    ASSERT_TRUE(waitFor([&] { return avatarOf(first) && avatarOf(second); }));
    EXPECT_EQ(m_server.hits(), 1);
    // Same pointer, so both figures share one texture and do not decode a copy each.
    EXPECT_EQ(avatarOf(first)->texture(), avatarOf(second)->texture());
}

TEST_F(AvatarTest, FailuresLeaveTheEmptyFrame) {
    struct Case {
        const char* path;
        const char* logged;
    };
    // Each path fails at a different stage: HTTP status, picture type, decoding, pixel size and
    // body length. The logged text tells the stages apart, since the visible result is the same
    // empty frame.
    const Case cases[] = {
        {"/missing.png", "download failed: HTTP 404"},
        {"/junk.png", "not a PNG, JPEG or GIF picture"},
        {"/cut.png", "does not decode"},
        {"/huge.png", "5000 x 5000 is too large"},
        {"/big.png", "download failed: body over 1048576 bytes"},
    };
    // A new role for every case, so neither the cache nor a shared request from an earlier case
    // can affect the next.
    unsigned role = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Created anew in each pass, so a message from an earlier case cannot satisfy this one.
        engine::LogCapture logs;
        CHero* hero = heroFor(role, m_server.url(c.path));
        ASSERT_TRUE(settle());
        EXPECT_EQ(avatarOf(hero), nullptr);
        EXPECT_EQ(CGameCfg::instance()->avatar(role), nullptr);
        EXPECT_TRUE(logs.contains(c.logged)) << logs.text();
        ++role;
    }
    // Five cases, five hits: no failed download was tried again.
    EXPECT_EQ(m_server.hits(), 5);
}

TEST_F(AvatarTest, OnlyHttpAndHttpsAreFetched) {
    engine::LogCapture logs;
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/a.png", "gopher://x", "http://",
                            "javascript:alert(1)"}) {
        // The last but one address has an accepted scheme but no host, and it must not start a
        // request either.
        CHero* hero = heroFor(30, url);
        EXPECT_EQ(avatarOf(hero), nullptr) << url;
    }
    // Checked before a frame is stepped: the addresses are refused when asked for, not after a
    // request was queued.
    EXPECT_EQ(CAvatarLoader::inFlight(), 0u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(m_server.hits(), 0);
    EXPECT_TRUE(logs.contains("only http and https"));
    // The scheme is compared without regard to case.
    EXPECT_TRUE(CAvatarLoader::allowedUrl("HTTPS://example.org/a.png"));
    EXPECT_TRUE(CAvatarLoader::allowedUrl(m_server.url("/a.png")));
    // No address: nothing to fetch, nothing logged as refused.
    logs.clear();
    heroFor(31, "");
    EXPECT_FALSE(logs.contains("only http and https"));
}

// The download outlasts the hero: the test holds just the name plate while the slow answer is on
// its way. The picture must still reach the cache and the plate, so delivery may not depend on the
// hero being alive.
TEST_F(AvatarTest, ThePlateOutlivesAHeroRemovedBeforeTheAnswer) {
    RefPtr<Node> plate;
    {
        CHero* hero = heroFor(9, m_server.url("/slow.png"));
        plate = hero->child(CHero::kNamePlate);
        hero->removeFromParent();
    }
    // Lets the pool drop its references, so the removed hero is gone before the answer comes.
    driver().step(2);
    ASSERT_TRUE(waitFor([] { return CAvatarLoader::inFlight() == 0; }));
    EXPECT_NE(CGameCfg::instance()->avatar(9), nullptr);
    EXPECT_NE(plate->child("FRAME")->child(CAvatarLoader::kAvatarName), nullptr);
}

TEST_F(AvatarTest, StoringOverAnEntryReleasesTheOldTexture) {
    std::vector<uint8_t> px(4 * 4 * 4, 200);
    RefPtr<engine::Texture> a(engine::Texture::createFromRgba(px.data(), 4, 4));
    RefPtr<engine::Texture> b(engine::Texture::createFromRgba(px.data(), 4, 4));
    driver().step();  // the pool lets go of its references
    // Taken after the pool has let go, so later differences come from the cache alone.
    const int baseA = a->refCount();
    CGameCfg* cfg = CGameCfg::instance();
    cfg->storeAvatar(3, a.get());
    EXPECT_EQ(a->refCount(), baseA + 1);
    // Storing the same texture twice must not add a second reference: the count stays at baseA +
    // 1.
    cfg->storeAvatar(3, a.get());
    EXPECT_EQ(a->refCount(), baseA + 1);
    cfg->storeAvatar(3, b.get());
    EXPECT_EQ(a->refCount(), baseA);
    EXPECT_EQ(cfg->avatar(3), b.get());
    // Storing null removes the entry instead of keeping an empty one, hence the count of zero
    // below.
    cfg->storeAvatar(3, nullptr);
    EXPECT_EQ(cfg->avatar(3), nullptr);
    EXPECT_EQ(cfg->avatarCount(), 0u);
    cfg->storeAvatar(4, a.get());
    cfg->storeAvatar(5, b.get());
    // Taken while the cache holds b, so clearing has to lower it by exactly one.
    const int heldB = b->refCount();
    cfg->clearAvatars();
    EXPECT_EQ(a->refCount(), baseA);
    EXPECT_EQ(b->refCount(), heldB - 1);
}

TEST(PictureHeaderTest, SizesFromTheFirstBytes) {
    using Kind = CPictureHeader::Kind;
    const std::string png = readFile(std::string(TOLV_RES_DIR) + "/Common/lev_num.png");
    // The size fields of a PNG end at byte 24, and the "cut png" case needs at least 20 bytes to
    // cut from.
    ASSERT_GT(png.size(), 24u);
    // The length is passed explicitly because the bytes contain zeros, at which a plain C string
    // would end.
    const std::string jfif = std::string(
        "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00"
        "\x01\x00\x01\x00\x00",
        20);
    // A JPEG frame header gives the height before the width, high byte first, so this one reads as
    // 64 wide and 32 high.
    const std::string sof = std::string("\xFF\xC0\x00\x11\x08\x00\x20\x00\x40\x03", 10);
    struct Case {
        const char* name;
        std::string bytes;
        Kind kind;
        int w, h;
    };
    // GIF sizes are stored low byte first; the 257 by 2 case would come out differently with the
    // bytes swapped. The JPEG cases check that the reader walks over fill bytes, markers without a
    // length and other tables to the frame header, and gives up at scan data or a segment longer
    // than the input.
    const Case cases[] = {
        {"png", png, Kind::Png, 150, 24},
        {"gif", std::string("GIF89a\x40\x00\x20\x00", 10), Kind::Gif, 64, 32},
        {"gif87", std::string("GIF87a\x01\x01\x02\x00", 10), Kind::Gif, 257, 2},
        {"jpeg", jfif + sof, Kind::Jpeg, 64, 32},
        {"jpeg fill and restart", jfif + std::string("\xFF\xFF\xFF\xD0", 4) + sof, Kind::Jpeg, 64,
         32},
        {"progressive", jfif + std::string("\xFF\xC2\x00\x11\x08\x01\x00\x02\x00", 9), Kind::Jpeg,
         512, 256},
        {"scan before frame", jfif + std::string("\xFF\xDA\x00\x08", 4) + sof, Kind::Unknown, 0, 0},
        {"segment past the end", jfif + std::string("\xFF\xE1\x7F\xFF", 4), Kind::Unknown, 0, 0},
        {"huffman table is no frame", jfif + std::string("\xFF\xC4\x00\x02", 4) + sof, Kind::Jpeg,
         64, 32},
        {"cut png", png.substr(0, 20), Kind::Unknown, 0, 0},
        {"bmp", "BM\x36\x00\x00\x00", Kind::Unknown, 0, 0},
        {"empty", "", Kind::Unknown, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPictureHeader::Info info = CPictureHeader::read(c.bytes);
        EXPECT_EQ(info.kind, c.kind);
        // An unknown picture has no size to compare; the zeros in the table just fill the columns.
        if (c.kind == Kind::Unknown) continue;
        EXPECT_EQ(info.width, c.w);
        EXPECT_EQ(info.height, c.h);
    }
}
