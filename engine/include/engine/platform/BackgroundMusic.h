#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace engine {

// The one background track, on SDL2_mixer. The state kept here is what was asked and achieved,
// so tests can check it on the dummy audio driver. A track that cannot be found or decoded is
// logged and nothing plays.
class BackgroundMusic {
  public:
    enum class State { Stopped, Playing, Paused };

    static BackgroundMusic* getInstance();
    ~BackgroundMusic();
    BackgroundMusic(const BackgroundMusic&) = delete;
    BackgroundMusic& operator=(const BackgroundMusic&) = delete;

    // Loads and keeps the track's data so a later play starts at once. False when it failed.
    bool preload(const std::string& path);
    // Stops whatever plays and starts `path` from the beginning. False (and nothing changes)
    // when the track cannot be loaded or the audio device cannot be opened.
    bool play(const std::string& path, bool loop = true);
    // Only a playing track pauses; only a paused track resumes.
    void pause();
    void resume();
    // Stops the track; its data stays loaded unless releaseData.
    void stop(bool releaseData = false);
    // 0 (silent) … 1 (full); values outside are clamped. Kept across tracks.
    void setVolume(float volume);

    State state();
    std::string currentPath();  // the track last started, "" when none
    bool isLooping();
    float volume();
    bool isPreloaded(const std::string& path);

    // Closes the audio device and frees every track (also done at exit).
    void shutdown();

  private:
    struct Track;

    BackgroundMusic() = default;
    bool openDevice();
    Track* load(const std::string& path);
    void refreshState();

    std::mutex m_mutex;
    bool m_deviceOpen = false;
    bool m_deviceFailed = false;
    State m_state = State::Stopped;
    std::string m_current;
    bool m_loop = false;
    float m_volume = 1.0f;
    std::map<std::string, std::unique_ptr<Track>> m_tracks;  // by resolved path
};

}  // namespace engine
