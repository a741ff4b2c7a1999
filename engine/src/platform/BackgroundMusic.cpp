/*
 * Plays one music track at a time through SDL_mixer, opening the audio device on first need and
 * keeping loaded tracks by their resolved path. The public playback calls hold m_mutex;
 * openDevice(), load() and refreshState() expect it held and must not lock it again. m_state
 * records what was asked for and is checked against the mixer where a track may have ended by
 * itself.
 */
#include "engine/platform/BackgroundMusic.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {

// Owns one loaded Mix_Music. Erasing its map entry frees it, which has to happen while the mixer
// is still open.
struct BackgroundMusic::Track {
    struct Deleter {
        void operator()(Mix_Music* m) const { Mix_FreeMusic(m); }
    };
    std::unique_ptr<Mix_Music, Deleter> music;
};

BackgroundMusic* BackgroundMusic::getInstance() {
    static BackgroundMusic instance;
    return &instance;
}

BackgroundMusic::~BackgroundMusic() {
    shutdown();
}

bool BackgroundMusic::openDevice() {
    if (m_deviceOpen) return true;
    if (m_deviceFailed) return false;  // logged once; keep quiet afterwards
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log("music: no audio (%s)", SDL_GetError());
        m_deviceFailed = true;
        return false;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        log("music: cannot open the audio device (%s)", Mix_GetError());
        // Undone here because shutdown() returns early when the device was never opened.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_deviceFailed = true;
        return false;
    }
    m_deviceOpen = true;
    // Applies a volume set before the device existed: 0.5 becomes 64 of the mixer's 128.
    Mix_VolumeMusic(int(std::lround(m_volume * MIX_MAX_VOLUME)));
    return true;
}

// The returned pointer stays owned by m_tracks. Two names that resolve to the same file share one
// track.
BackgroundMusic::Track* BackgroundMusic::load(const std::string& path) {
    if (!openDevice()) return nullptr;
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    if (full.empty()) {
        log("music %s: file not found", path.c_str());
        return nullptr;
    }
    auto it = m_tracks.find(full);
    if (it != m_tracks.end()) return it->second.get();
    auto track = std::make_unique<Track>();
    track->music.reset(Mix_LoadMUS(full.c_str()));
    if (!track->music) {
        log("music %s: cannot decode (%s)", path.c_str(), Mix_GetError());
        return nullptr;
    }
    Track* raw = track.get();
    m_tracks.emplace(full, std::move(track));
    return raw;
}

void BackgroundMusic::refreshState() {
    // A track played once ends by itself.
    if (m_state == State::Playing && m_deviceOpen && !Mix_PlayingMusic()) m_state = State::Stopped;
}

bool BackgroundMusic::preload(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return load(path) != nullptr;
}

bool BackgroundMusic::play(const std::string& path, bool loop) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Track* track = load(path);
    if (!track) return false;
    // -1 repeats without end, 1 plays the track once.
    if (Mix_PlayMusic(track->music.get(), loop ? -1 : 1) != 0) {
        log("music %s: cannot play (%s)", path.c_str(), Mix_GetError());
        return false;
    }
    m_state = State::Playing;
    m_current = path;
    m_loop = loop;
    return true;
}

void BackgroundMusic::pause() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without this, a track that had already ended would be marked paused, and resume() would then
    // claim it plays.
    refreshState();
    if (m_state != State::Playing) return;
    Mix_PauseMusic();
    m_state = State::Paused;
}

void BackgroundMusic::resume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != State::Paused) return;
    Mix_ResumeMusic();
    m_state = State::Playing;
}

void BackgroundMusic::stop(bool releaseData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_deviceOpen) Mix_HaltMusic();
    m_state = State::Stopped;
    if (releaseData && !m_current.empty()) {
        // m_current holds the name as given to play(), so it is resolved again to match the map's
        // key. The name itself is kept.
        m_tracks.erase(FileUtils::getInstance()->fullPathForFilename(m_current));
    }
}

void BackgroundMusic::setVolume(float volume) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // NaN would pass through clamp unchanged and has no meaningful integer value, so the old
    // volume stays.
    if (!std::isfinite(volume)) return;
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_deviceOpen) Mix_VolumeMusic(int(std::lround(m_volume * MIX_MAX_VOLUME)));
}

BackgroundMusic::State BackgroundMusic::state() {
    std::lock_guard<std::mutex> lock(m_mutex);
    refreshState();
    return m_state;
}

std::string BackgroundMusic::currentPath() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_current;
}

bool BackgroundMusic::isLooping() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loop;
}

float BackgroundMusic::volume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_volume;
}

bool BackgroundMusic::isPreloaded(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    return !full.empty() && m_tracks.count(full) != 0;
}

// Playback stops before its tracks are freed, and the tracks go before the mixer closes. A second
// call returns at once, so the destructor may follow an explicit shutdown. A later load() can open
// the device again, with m_volume kept.
void BackgroundMusic::shutdown() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_deviceOpen) return;
    Mix_HaltMusic();
    m_tracks.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_deviceOpen = false;
    m_state = State::Stopped;
    m_current.clear();  // nothing is loaded any more
    m_loop = false;
}

}  // namespace engine
