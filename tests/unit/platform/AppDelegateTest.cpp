/*
 * Starts AppDelegate against a temporary resource tree and checks what it leaves in the shared
 * objects: the director's view and scene, the search paths, the game configuration and the
 * background music. The fixture writes the files start-up reads and installs a scene factory that
 * counts its calls; a test then builds an AppDelegate and, in most cases, calls launched. Because
 * those objects are singletons that outlive a test, SetUp and TearDown both reset them. The last
 * tests use the same tree for the house pictures held by CGameCfg.
 */
#include "app/AppDelegate.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "config/CGameCfg.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/View.h"
#include "engine/platform/BackgroundMusic.h"
#include "engine/platform/KvStore.h"

namespace {

using engine::BackgroundMusic;
using State = BackgroundMusic::State;

// Creates the parent directories first, since ofstream makes none. The stream is a temporary, so
// the text is flushed and the file closed when the statement ends; an existing file is replaced.
void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Half a second of a quiet mono 16-bit square wave, as a WAV file.
void writeWav(const std::string& path) {
    // rate / 2 gives 11025 samples, and at two bytes each 22050 bytes of sound.
    const std::uint32_t rate = 22050, samples = rate / 2, bytes = samples * 2;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    // Both lambdas write the value's bytes in the host's order, which matches WAV's little-endian
    // fields on a little-endian machine.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 36 bytes of remaining header plus the data, here
    // 22086.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    // The format chunk has 16 bytes: PCM, one channel, the sample rate, bytes per second, bytes
    // per sample frame and bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    // The level flips every 50 samples between -1024 (0xFC00) and 1024 (0x0400), so a full wave
    // takes 100 samples, about 220 Hz.
    for (std::uint32_t i = 0; i < samples; ++i)
        u16((i / 50) % 2 ? 0x0400 : 0xFC00);
}

class AppDelegateTest : public ::testing::Test {
  protected:
    // Order matters: the files and the root must be in place before a test launches the app. The
    // audio driver is set without overwriting, so a value already in the environment wins.
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        files()->setResourceRoot(m_root.path());
        // Only the root itself is searched at first; start-up is expected to add "res".
        files()->setSearchPaths({""});
        for (const char* doc : {"sys.json", "err.json", "tip.json", "name.json", "guide.json"})
            writeFile(m_root.file(std::string("res/") + doc), "{}");
        // Replaces the empty document with one map name, which the start-up test looks for in the
        // built tables.
        writeFile(m_root.file("res/name.json"), "{\"map1_name\": \"Harbour\"}");
        // The track is the build's mp3 when an encoder is there; SDL_mixer reads either by content.
        writeWav(m_root.file("res/music/bgm01.wav"));
        std::string cmd = "lame --quiet '" + m_root.file("res/music/bgm01.wav") + "' '" +
                          m_root.file("res/music/bgm01.mp3") + "' 2>/dev/null";
        // A non-zero status means the encoder is absent or failed; the WAV then stands in under
        // the mp3 name, so the path the app plays exists either way.
        if (std::system(cmd.c_str()) != 0) {
            std::filesystem::copy_file(m_root.file("res/music/bgm01.wav"),
                                       m_root.file("res/music/bgm01.mp3"));
        }
        // The settings live in a directory of this test's own, apart from the resources, so a
        // music setting saved by one test doesn't reach the next.
        engine::KvStore::getInstance()->setFile(m_writable.file("settings.json"));
        CGameCfg::instance()->reset();
        director()->purge();
        // With no view set, launching has to make one; tests that need a host view set it
        // afterwards.
        director()->setView(nullptr);
        // The lambda captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        AppDelegate::setLaunchSceneFactory([this] {
            ++m_scenesMade;
            m_scene = engine::Scene::create();
            return m_scene;
        });
    }
    void TearDown() override {
        AppDelegate::setLaunchSceneFactory(nullptr);
        director()->purge();
        director()->setView(nullptr);
        // Shut down while m_root still exists, as the loaded track came from there.
        music()->shutdown();
        CGameCfg::instance()->reset();
        files()->setSearchPaths({""});
        files()->setResourceRoot(".");
    }
    static engine::FileUtils* files() { return engine::FileUtils::getInstance(); }
    static engine::Director* director() { return engine::Director::getInstance(); }
    static BackgroundMusic* music() { return BackgroundMusic::getInstance(); }
    static engine::KvStore* kv() { return engine::KvStore::getInstance(); }

    TempDir m_root;
    TempDir m_writable;
    // Counts factory calls, so 0 shows that start-up gave up before asking for a scene.
    int m_scenesMade = 0;
    // The latest scene from the factory, kept only to compare with the director's running scene.
    engine::Scene* m_scene = nullptr;
};

TEST_F(AppDelegateTest, StartUpPreparesTheViewAndRunsTheLaunchScene) {
    AppDelegate app;
    ASSERT_TRUE(app.launched());
    ASSERT_NE(director()->view(), nullptr);
    EXPECT_EQ(director()->view()->name(), AppDelegate::kViewName);
    EXPECT_DOUBLE_EQ(director()->frameInterval(), 1.0 / 60);
    // The conversion truncates, so an interval even slightly too long would give 59 here.
    EXPECT_EQ(int(1 / director()->frameInterval()), 60);
    EXPECT_EQ(director()->designSize(), engine::Size(1280, 720));
    EXPECT_EQ(director()->visibleSize(), engine::Size(1280, 720));
    // "res" comes after the root, which is how "music/bgm01.mp3" is found under res/music.
    EXPECT_EQ(files()->searchPaths(), (std::vector<std::string>{"", "res"}));
    EXPECT_EQ(m_scenesMade, 1);
    EXPECT_EQ(director()->runningScene(), m_scene);
    EXPECT_EQ(director()->sceneCount(), 1u);
    // The configuration store was loaded and its tables built.
    EXPECT_NE(CGameCfg::instance()->sys(), nullptr);
    ASSERT_FALSE(CGameCfg::instance()->maps().empty());
    // sys.json is just {} here, so the map entry exists without any settings, and its title comes
    // from map1_name in name.json.
    EXPECT_EQ(CGameCfg::instance()->maps()[0].title, "Harbour");
    // Starting up plays nothing by itself.
    EXPECT_EQ(music()->state(), State::Stopped);
}

TEST_F(AppDelegateTest, AViewTheHostAlreadyMadeIsKept) {
    engine::View* view = engine::View::create("host window");
    director()->setView(view);
    AppDelegate app;
    ASSERT_TRUE(app.launched());
    EXPECT_EQ(director()->view(), view);
}

TEST_F(AppDelegateTest, ScreenWiderThanSixteenByNineShowsMoreThan1280Points) {
    struct Case {
        float w, h, visibleWidth;
    };
    // The height stays at 720 points and the width follows the screen's shape: 2340 / (1080 / 720)
    // = 1560, and 1024 / (768 / 720) = 960, which is less than 1280.
    for (Case c : {Case{2340, 1080, 1560}, Case{1920, 1080, 1280}, Case{1024, 768, 960}}) {
        // The previous case left its scene in the shared director, so it is cleared before the new
        // view goes in.
        director()->purge();
        engine::View* view = engine::View::create("phone");
        view->setFrameSize(c.w, c.h);
        director()->setView(view);
        AppDelegate app;
        ASSERT_TRUE(app.launched());
        EXPECT_FLOAT_EQ(director()->visibleSize().width, c.visibleWidth) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(director()->visibleSize().height, 720) << c.w << "x" << c.h;
    }
}

TEST_F(AppDelegateTest, MissingOrBrokenConfigurationRunsNoScene) {
    for (const char* broken : {"sys.json", "guide.json"}) {
        for (bool remove : {true, false}) {
            // Forgets what an earlier case loaded; otherwise the damaged file might not be what
            // decides the result.
            CGameCfg::instance()->reset();
            director()->purge();
            const std::string path = m_root.file(std::string("res/") + broken);
            if (remove) {
                std::filesystem::remove(path);
            } else {
                // An object cut off after its key: the file is there but doesn't parse.
                writeFile(path, "{\"domain\": ");
            }
            AppDelegate app;
            EXPECT_FALSE(app.launched()) << broken;
            EXPECT_EQ(director()->sceneCount(), 0u) << broken;
            // The counter isn't reset between cases, so 0 holds for all four combinations so far.
            EXPECT_EQ(m_scenesMade, 0) << broken;
            // Repairs the document, so that the next case fails through its own file alone.
            writeFile(path, "{}");
        }
    }
}

TEST_F(AppDelegateTest, NoStoredMusicSettingMeansMusicPlays) {
    ASSERT_FALSE(kv()->has(AppDelegate::kMusicKey));
    AppDelegate app;
    ASSERT_TRUE(app.launched());
    AppDelegate::playMusic();
    EXPECT_EQ(music()->state(), State::Playing);
    EXPECT_EQ(music()->currentPath(), "music/bgm01.mp3");
    EXPECT_TRUE(music()->isLooping());
    EXPECT_FLOAT_EQ(music()->volume(), 0.618f);

    // Going to the background pauses the track and doesn't stop it, which is what lets the
    // foreground call resume it.
    app.sendBackground();
    EXPECT_EQ(music()->state(), State::Paused);
    app.sendForeground();
    EXPECT_EQ(music()->state(), State::Playing);
    AppDelegate::stopMusic();
    EXPECT_EQ(music()->state(), State::Stopped);
    EXPECT_TRUE(music()->isPreloaded("music/bgm01.mp3")) << "stop keeps the track's data";
}

TEST_F(AppDelegateTest, MusicOffKeepsEveryPathSilent) {
    AppDelegate app;
    ASSERT_TRUE(app.launched());
    kv()->setBool(AppDelegate::kMusicKey, false);

    AppDelegate::playMusic();
    EXPECT_EQ(music()->state(), State::Stopped);
    // An empty path shows that no track was even started, not merely one that was paused.
    EXPECT_EQ(music()->currentPath(), "");
    app.sendBackground();
    app.sendForeground();
    EXPECT_EQ(music()->state(), State::Stopped);

    // Music that was playing when the player turned it off: background pauses it and the
    // return to the foreground leaves it paused.
    kv()->setBool(AppDelegate::kMusicKey, true);
    AppDelegate::playMusic();
    ASSERT_EQ(music()->state(), State::Playing);
    // Only the stored value changes here; the track plays on until sendBackground pauses it, and
    // sendForeground then reads the setting before it would resume.
    kv()->setBool(AppDelegate::kMusicKey, false);
    app.sendBackground();
    app.sendForeground();
    EXPECT_EQ(music()->state(), State::Paused);

    // Stopping works whatever the setting says.
    AppDelegate::stopMusic();
    EXPECT_EQ(music()->state(), State::Stopped);
}

TEST_F(AppDelegateTest, ForegroundWithNothingPausedStartsNothing) {
    AppDelegate app;
    ASSERT_TRUE(app.launched());
    app.sendForeground();
    EXPECT_EQ(music()->state(), State::Stopped);
}

TEST_F(AppDelegateTest, DirectorLifecycleEventsReachTheDelegate) {
    AppDelegate app;
    // Connects the delegate to the director's events; the other lifecycle tests skip this and call
    // sendBackground and sendForeground directly.
    app.connectLifecycle();
    ASSERT_TRUE(app.launched());
    AppDelegate::playMusic();
    ASSERT_EQ(music()->state(), State::Playing);
    SDL_Event e{};
    e.type = SDL_APP_WILLENTERBACKGROUND;
    SDL_PushEvent(&e);
    // A pushed event just waits in SDL's queue; polling delivers it, so the state is checked only
    // afterwards.
    director()->pollEvents();
    EXPECT_EQ(music()->state(), State::Paused);
    e.type = SDL_APP_WILLENTERFOREGROUND;
    SDL_PushEvent(&e);
    director()->pollEvents();
    EXPECT_EQ(music()->state(), State::Playing);
}

TEST_F(AppDelegateTest, AsksForAnRgba8ContextWithDepthAndStencil) {
    AppDelegate app;
    engine::ContextAttributes a = app.contextAttributes();
    EXPECT_EQ(a.red, 8);
    EXPECT_EQ(a.green, 8);
    EXPECT_EQ(a.blue, 8);
    EXPECT_EQ(a.alpha, 8);
    EXPECT_EQ(a.depth, 24);
    EXPECT_EQ(a.stencil, 8);
    // Constructing the delegate is enough to make it the current application; launched isn't
    // called in this test.
    EXPECT_EQ(engine::Application::instance(), &app);
}

TEST_F(AppDelegateTest, RunReturnsOneWhenStartUpFails) {
    std::filesystem::remove(m_root.file("res/tip.json"));
    AppDelegate app;
    // run reports the failed launch through its result and doesn't enter the frame loop, or this
    // call would not return.
    EXPECT_EQ(app.run(), 1);
    EXPECT_EQ(director()->sceneCount(), 0u);
}

class HouseImageTest : public AppDelegateTest {};

TEST_F(HouseImageTest, DecodesFromTheRootAndCachesByName) {
    std::filesystem::create_directories(m_root.file("res/img/houses"));
    // RGBA32 means the bytes lie in the order red, green, blue, alpha on either endianness.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    // The one opaque pixel sits in the last column and row of a 3 by 2 picture, so swapped axes or
    // flipped rows would show.
    SDL_Rect r{2, 1, 1, 1};
    SDL_FillRect(s, &r, SDL_MapRGBA(s->format, 50, 60, 70, 255));
    ASSERT_EQ(IMG_SavePNG(s, m_root.file("res/img/houses/h1.png").c_str()), 0);
    SDL_FreeSurface(s);

    CGameCfg* cfg = CGameCfg::instance();
    // houseImage only looks a picture up and gives null until loadHouseImageData has stored it
    // under that name.
    EXPECT_EQ(cfg->houseImage("h1.png"), nullptr);
    cfg->loadHouseImageData("h1.png");
    const engine::Image* img = cfg->houseImage("h1.png");
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->width(), 3);
    EXPECT_EQ(img->height(), 2);
    EXPECT_EQ(img->alpha(0, 0), 0);
    EXPECT_EQ(img->pixel(2, 1), (engine::Image::Pixel{50, 60, 70, 255}));

    // Already there: the file is not read again.
    std::filesystem::remove(m_root.file("res/img/houses/h1.png"));
    cfg->loadHouseImageData("h1.png");
    // The same pointer means the stored picture was neither replaced nor moved by the second load.
    EXPECT_EQ(cfg->houseImage("h1.png"), img);
    EXPECT_EQ(cfg->houseImage("h1.png")->width(), 3);
}

TEST_F(HouseImageTest, UndecodablePictureIsStoredEmpty) {
    writeFile(m_root.file("res/img/houses/bad.png"), "not a picture");
    engine::LogCapture logs;
    CGameCfg* cfg = CGameCfg::instance();
    cfg->loadHouseImageData("bad.png");
    cfg->loadHouseImageData("missing.png");
    for (const char* name : {"bad.png", "missing.png"}) {
        const engine::Image* img = cfg->houseImage(name);
        // A failed load still stores an entry, so null means "not loaded yet" and an empty image
        // means "tried and failed"; reading alpha from the empty one gives 0.
        ASSERT_NE(img, nullptr) << name;
        EXPECT_TRUE(img->empty()) << name;
        EXPECT_EQ(img->alpha(0, 0), 0) << name;
    }
    EXPECT_TRUE(logs.contains("missing.png")) << logs.text();
    EXPECT_EQ(cfg->houseImages().size(), 2u);
}

}  // namespace
