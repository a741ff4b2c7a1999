/*
 * Drives the BackgroundMusic singleton with short generated tracks and checks its states, volume,
 * preloading and failures. The fixture writes two WAV files into a temporary tree and points
 * FileUtils at it, so tests name tracks by paths such as "music/loop.wav". Playback moves on in
 * real time, so the tests about a track's end watch the state against a clock. TearDown shuts the
 * player down and restores the FileUtils settings.
 */
#include "engine/platform/BackgroundMusic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TempDir.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace {

using engine::BackgroundMusic;
using State = BackgroundMusic::State;

// A mono 16-bit PCM WAV of `seconds` of a quiet square wave.
void writeWav(const std::string& path, double seconds) {
    const std::uint32_t rate = 22050;
    // The conversion drops the fraction: 0.05 seconds gives 1102 samples out of 1102.5, or 2204
    // bytes of data.
    const std::uint32_t samples = std::uint32_t(rate * seconds);
    const std::uint32_t dataBytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // Counts the bytes after this field: the 36 left of the header, then the samples.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    // Bytes per second, followed by the bytes and the bits of one mono sample.
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    // Fifty samples low, then fifty high, as signed values of -1024 and 1024.
    for (std::uint32_t i = 0; i < samples; ++i)
        u16((i / 50) % 2 ? 0x0400 : 0xFC00);
}

class BackgroundMusicTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Headless machines have no sound card; the dummy driver consumes audio in real time.
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        // FileUtils is shared by the whole program, so its settings are saved before this test
        // changes them.
        m_savedRoot = engine::FileUtils::getInstance()->resourceRoot();
        m_savedPaths = engine::FileUtils::getInstance()->searchPaths();
        std::filesystem::create_directories(m_dir.file("res/music"));
        writeWav(m_dir.file("res/music/loop.wav"), 0.5);
        writeWav(m_dir.file("res/music/short.wav"), 0.05);
        engine::FileUtils::getInstance()->setResourceRoot(m_dir.path());
        // "res" lets "music/loop.wav" resolve to res/music/loop.wav; the root stays first in the
        // list.
        engine::FileUtils::getInstance()->setSearchPaths({"", "res"});
        // The volume outlives a test, and one test below changes it.
        music()->setVolume(1.0f);
    }
    void TearDown() override {
        // Comes first, so the player lets go of its track while the files and paths are still in
        // place.
        music()->shutdown();
        engine::FileUtils::getInstance()->setResourceRoot(m_savedRoot);
        engine::FileUtils::getInstance()->setSearchPaths(m_savedPaths);
    }
    static BackgroundMusic* music() { return BackgroundMusic::getInstance(); }

    TempDir m_dir;
    std::string m_savedRoot;
    std::vector<std::string> m_savedPaths;
};

TEST_F(BackgroundMusicTest, PlayPauseResumeStopFollowTheStateMachine) {
    EXPECT_EQ(music()->state(), State::Stopped);
    ASSERT_TRUE(music()->play("music/loop.wav", true));
    EXPECT_EQ(music()->state(), State::Playing);
    EXPECT_EQ(music()->currentPath(), "music/loop.wav");
    EXPECT_TRUE(music()->isLooping());

    music()->pause();
    EXPECT_EQ(music()->state(), State::Paused);
    // A second pause must not act as a toggle; only resume leaves the paused state.
    music()->pause();
    EXPECT_EQ(music()->state(), State::Paused);
    music()->resume();
    EXPECT_EQ(music()->state(), State::Playing);

    music()->stop();
    EXPECT_EQ(music()->state(), State::Stopped);
    EXPECT_TRUE(music()->isPreloaded("music/loop.wav")) << "stop keeps the track's data";
    music()->pause();
    EXPECT_EQ(music()->state(), State::Stopped) << "nothing playing: nothing to pause";
    music()->resume();
    EXPECT_EQ(music()->state(), State::Stopped) << "nothing paused: resume starts nothing";
}

TEST_F(BackgroundMusicTest, LoopingTrackKeepsPlayingPastItsLength) {
    ASSERT_TRUE(music()->play("music/short.wav", true));
    // Well past 50 ms of audio; a looping track is still on.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // The 300 ms window is about six lengths of the 50 ms track, and the state is checked on each
    // pass so that a brief stop between loops would be noticed.
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(music()->state(), State::Playing);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST_F(BackgroundMusicTest, TrackPlayedOnceEndsByItself) {
    ASSERT_TRUE(music()->play("music/short.wav", false));
    EXPECT_FALSE(music()->isLooping());
    // The deadline only bounds a hang: the loop leaves as soon as the state changes, and the check
    // after it fails if the track never ended.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (music()->state() == State::Playing && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(music()->state(), State::Stopped);
}

TEST_F(BackgroundMusicTest, StopReleasingDataUnloadsTheTrack) {
    ASSERT_TRUE(music()->preload("music/loop.wav"));
    EXPECT_TRUE(music()->isPreloaded("music/loop.wav"));
    EXPECT_EQ(music()->state(), State::Stopped) << "preload plays nothing";
    ASSERT_TRUE(music()->play("music/loop.wav"));
    // true also releases the data, unlike the plain stop, after which the track stays preloaded.
    music()->stop(true);
    EXPECT_FALSE(music()->isPreloaded("music/loop.wav"));
}

TEST_F(BackgroundMusicTest, VolumeIsKeptAndClamped) {
    struct Case {
        float in;
        float out;
    };
    // Values outside 0 to 1 go to the nearer end: -1 becomes 0 and 3 becomes 1.
    for (Case c : {Case{0.618f, 0.618f}, Case{-1.0f, 0.0f}, Case{3.0f, 1.0f}, Case{0.0f, 0.0f}}) {
        music()->setVolume(c.in);
        EXPECT_FLOAT_EQ(music()->volume(), c.out) << c.in;
    }
    // Set with no track playing, the volume must survive the start of one.
    music()->setVolume(0.618f);
    ASSERT_TRUE(music()->play("music/loop.wav"));
    EXPECT_FLOAT_EQ(music()->volume(), 0.618f);
}

TEST_F(BackgroundMusicTest, MissingOrBrokenTrackLogsAndStaysSilent) {
    { std::ofstream(m_dir.file("res/music/broken.mp3"), std::ios::binary) << "not audio"; }
    for (const char* path : {"music/none.mp3", "music/broken.mp3"}) {
        // A fresh capture for each path, so the log check can't be met by the other track's
        // message.
        engine::LogCapture logs;
        EXPECT_FALSE(music()->play(path)) << path;
        EXPECT_EQ(music()->state(), State::Stopped) << path;
        EXPECT_EQ(music()->currentPath(), "") << path;
        // preload has to report the failure too, and the earlier failed play must not have left
        // the path marked as loaded.
        EXPECT_FALSE(music()->preload(path)) << path;
        EXPECT_TRUE(logs.contains(path)) << logs.text();
    }
}

TEST_F(BackgroundMusicTest, Mp3TrackPlays) {
    // Without the encoder there is no mp3 to play, so the test is skipped and not failed.
    if (std::system("command -v lame >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mp3 encoder";
    const std::string mp3 = m_dir.file("res/music/bgm.mp3");
    std::string cmd = "lame --quiet '" + m_dir.file("res/music/loop.wav") + "' '" + mp3 + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(music()->play("music/bgm.mp3", true));
    EXPECT_EQ(music()->state(), State::Playing);
}

}  // namespace
