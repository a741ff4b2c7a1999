/*
 * Loads pictures once per path and shares their textures, either at once or through a worker
 * thread. The worker only decodes files into surfaces; processCompletions turns them into textures
 * on its caller's thread and runs the callbacks. The mutex guards the job list, the queue, the
 * stop flag and the decode results. The texture map is used without it, as the worker does not
 * touch the map.
 */
#include "engine/TextureCache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {

namespace {

// Decoded pictures are large and short-lived (a sheet's pixels are copied into its texture and
// freed). glibc raises its mapping threshold after each such free, so later sheets are decoded in
// the heap, which does not shrink: about 25 MB of freed decode buffers stayed resident once every
// atlas was loaded. A fixed threshold keeps each big buffer in its own mapping, returned when
// freed.
void keepBigBuffersMapped() {
#if defined(__GLIBC__)
    static const bool once = mallopt(M_MMAP_THRESHOLD, 128 * 1024) != 0;
    (void)once;
#endif
}

}  // namespace

TextureCache::TextureCache() {
    keepBigBuffersMapped();
}

TextureCache::~TextureCache() {
    // The worker must be joined first, since it writes into the jobs whose surfaces are freed
    // next.
    stopWorker();
    for (auto& j : m_jobs)
        if (j->surface) SDL_FreeSurface(j->surface);
}

void TextureCache::stopWorker() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    // A decode in progress is waited for, while jobs still queued are left undecoded.
    if (m_worker.joinable()) m_worker.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared so that a later addImageAsync can start a new worker.
    m_stop = false;
}

// A failed load returns nullptr and is not remembered, so the next call tries the file again.
Texture* TextureCache::addImage(const std::string& path) {
    if (Texture* t = find(path)) return t;
    Texture* t = Texture::createFromFile(path);
    if (t) m_textures[path] = t;
    return t;
}

void TextureCache::addImageAsync(const std::string& path, Done done) {
    auto job = std::make_unique<Job>();
    job->key = path;
    job->askedInFrame = Director::getInstance()->scheduler().frame();
    job->done = std::move(done);
    if (!find(path)) {
        job->fullPath = FileUtils::getInstance()->fullPathForFilename(path);
        if (job->fullPath.empty()) log("texture file not found: %s", path.c_str());
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    job->id = m_nextId++;
    // No path to decode means the texture is already cached or the file was not found. The job
    // still joins m_jobs, so its callback comes later and in turn.
    if (job->fullPath.empty()) {
        job->decoded = true;
    } else {
        m_queue.push_back(job.get());
        // The thread is started on first need, and again after stopWorker has joined it.
        if (!m_worker.joinable()) m_worker = std::thread([this] { workerLoop(); });
    }
    m_jobs.push_back(std::move(job));
    m_cv.notify_one();
}

void TextureCache::workerLoop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_cv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop) {
            // SDL keeps per-thread error text; free it before the thread goes.
            lock.unlock();
            SDL_TLSCleanup();
            return;
        }
        // The queue holds plain pointers owned by m_jobs. The job stays valid through the unlocked
        // decode because only decoded jobs are delivered, and clear joins the worker before
        // dropping any.
        Job* job = m_queue.front();
        m_queue.pop_front();
        std::string path = job->fullPath;
        // Decoding is slow, so it runs unlocked and other threads can go on adding jobs.
        lock.unlock();
        SDL_Surface* s = IMG_Load(path.c_str());
        lock.lock();
        job->surface = s;
        job->decoded = true;
        m_decodedCv.notify_all();
    }
}

void TextureCache::processCompletions(uint64_t frame) {
    std::vector<std::unique_ptr<Job>> ready;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Deliver in the order asked; a job still decoding holds back the ones after it.
        std::size_t n = 0;
        // A callback never runs in the frame that asked for it, even when the picture was already
        // cached.
        while (n < m_jobs.size() && m_jobs[n]->decoded && m_jobs[n]->askedInFrame < frame)
            ++n;
        for (std::size_t i = 0; i < n; ++i)
            ready.push_back(std::move(m_jobs[i]));
        m_jobs.erase(m_jobs.begin(), m_jobs.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // The lock is released by now and the jobs are out of m_jobs, so a callback may ask for more
    // pictures.
    for (auto& job : ready) {
        // Looks again because the path may have been loaded since, for instance by an earlier job
        // for the same path; the surface is then simply freed.
        RefPtr<Texture> tex(find(job->key));
        if (!tex && job->surface) {
            tex = Texture::createFromSurface(job->surface, job->key);
            if (tex) m_textures[job->key] = tex;
        } else if (!tex && !job->fullPath.empty()) {
            log("texture file cannot be decoded: %s", job->key.c_str());
        }
        if (job->surface) {
            SDL_FreeSurface(job->surface);
            job->surface = nullptr;
        }
        // The callback gets an empty texture rather than nullptr on failure. It is not cached, so
        // a later request tries again.
        if (!tex) tex = Texture::createEmpty(job->key);
        if (job->done) job->done(tex.get());
    }
}

// Counts decoded jobs too, until they are delivered.
std::size_t TextureCache::pendingLoads() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_jobs.size();
}

// Returns true once nothing is left to decode, at once if there are no jobs, and false on timeout.
// Callbacks are not run here.
bool TextureCache::waitForDecodes(double seconds) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_decodedCv.wait_for(lock, std::chrono::duration<double>(seconds), [this] {
        for (const auto& j : m_jobs)
            if (!j->decoded) return false;
        return true;
    });
}

std::size_t TextureCache::decodedBytes() const {
    std::size_t bytes = 0;
    // Four bytes per pixel: a 100x50 picture counts as 20000.
    for (const auto& [key, t] : m_textures)
        if (t)
            bytes += static_cast<std::size_t>(t->pixelWidth()) *
                     static_cast<std::size_t>(t->pixelHeight()) * 4;
    return bytes;
}

void TextureCache::add(const std::string& key, Texture* texture) {
    if (texture) m_textures[key] = texture;
}

Texture* TextureCache::find(const std::string& key) const {
    auto it = m_textures.find(key);
    return it == m_textures.end() ? nullptr : it->second.get();
}

void TextureCache::remove(const std::string& key) {
    m_textures.erase(key);
}

void TextureCache::clear() {
    // With the worker joined, no decode can write into a job while the jobs are destroyed.
    stopWorker();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Emptied along with m_jobs, since its pointers would dangle for the next worker.
        // Callbacks of dropped jobs are never called.
        m_queue.clear();
        for (auto& j : m_jobs)
            if (j->surface) SDL_FreeSurface(j->surface);
        m_jobs.clear();
    }
    m_textures.clear();
}

}  // namespace engine
