/*
 * Passes messages between threads in first-in, first-out queues under one mutex. push() files a
 * message under a given queue number, while pushToCurrent() depends on the scene that called
 * take() last. Horns have a queue of their own and don't change the current scene.
 */
#include "control/CUIQueues.h"

#include <cassert>
#include <utility>

#include "control/CModelLock.h"

namespace {

// The model lock is a leaf: the UI lock must never be taken under it.
void assertModelLockFree() {
    // Checked in debug builds only; with NDEBUG the assert vanishes.
    assert(!CModelLock::heldHere());
}

}  // namespace

void CUIQueues::push(int qid, CUIMsg msg) {
    if (!msg) return;
    assertModelLockFree();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scenes[qid].push_back(std::move(msg));
}

CUIMsg CUIQueues::take(SCENE_MSG_QID qid) {
    assertModelLockFree();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before looking, so a scene with nothing to read still becomes the current one.
    m_currentScene = qid;
    for (int q : {static_cast<int>(qid), static_cast<int>(kQidShared)}) {
        auto& queue = m_scenes[q];
        if (!queue.empty()) {
            CUIMsg msg = std::move(queue.front());
            queue.pop_front();
            return msg;
        }
    }
    return CUIMsg();
}

bool CUIQueues::pushToCurrent(CUIMsg msg, std::initializer_list<int> allowed) {
    assertModelLockFree();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int q : allowed) {
        // With current scene 3 and allowed {2, 3} the message goes to queue 3; with {2, 4} it is
        // dropped.
        if (q == m_currentScene) {
            m_scenes[q].push_back(std::move(msg));
            return true;
        }
    }
    return false;
}

int CUIQueues::currentScene() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_currentScene;
}

std::size_t CUIQueues::count(int qid) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Uses find() because [] would add an empty queue, which a const method can't do.
    auto it = m_scenes.find(qid);
    return it == m_scenes.end() ? 0 : it->second.size();
}

void CUIQueues::pushHorn(std::unique_ptr<HornMsg> horn) {
    if (!horn) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_horns.push_back(std::move(horn));
}

std::unique_ptr<HornMsg> CUIQueues::takeHorn() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_horns.empty()) return nullptr;
    std::unique_ptr<HornMsg> horn = std::move(m_horns.front());
    m_horns.pop_front();
    return horn;
}
