#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Ref.h"
#include "engine/Texture.h"

struct SDL_Surface;

namespace engine {

// Pictures by path. Asynchronous loads decode on a worker thread; their completion runs on
// the main thread in a frame after the one that asked, exactly once, with an empty texture
// when the picture cannot be had (so a preload loop always ends).
class TextureCache {
  public:
    using Done = std::function<void(Texture*)>;

    TextureCache();
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Synchronous; nullptr (and a log line) when the file is missing or undecodable.
    Texture* addImage(const std::string& path);
    void addImageAsync(const std::string& path, Done done);
    // Stores a texture made elsewhere (for example from a decoded image) under a key.
    void add(const std::string& key, Texture* texture);
    Texture* find(const std::string& key) const;
    void remove(const std::string& key);
    void clear();
    std::size_t size() const { return m_textures.size(); }
    // What the cached pictures take decoded: four bytes a pixel, summed.
    std::size_t decodedBytes() const;
    std::size_t pendingLoads() const;
    // Blocks until every asked load is decoded (delivery still waits for a frame); false on
    // time-out. For tests and loading screens that must not spin.
    bool waitForDecodes(double seconds) const;

    // Main thread, once per frame (the Director does it): delivers finished loads that were
    // asked for before this frame.
    void processCompletions(uint64_t frame);

  private:
    struct Job {
        uint64_t id;
        std::string key;
        std::string fullPath;  // empty: nothing to decode (cached or missing)
        uint64_t askedInFrame;
        Done done;
        SDL_Surface* surface = nullptr;
        bool decoded = false;
    };
    void workerLoop();
    void stopWorker();

    std::map<std::string, RefPtr<Texture>> m_textures;

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    mutable std::condition_variable m_decodedCv;
    std::deque<Job*> m_queue;                  // waiting for the worker
    std::vector<std::unique_ptr<Job>> m_jobs;  // every unfinished job, in order asked
    bool m_stop = false;
    std::thread m_worker;
    uint64_t m_nextId = 1;
};

}  // namespace engine
